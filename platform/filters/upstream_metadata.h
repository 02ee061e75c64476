// UpstreamMetadata: the metadata of the stream that arrives at an input pin, from the first
// filter upstream (or its output pin) that offers IStreamMetadata. The filters between, the
// decoders and the codecs, pass it along untouched: the walk goes through each one's first
// input pin.
//
//   StreamMetadata meta;
//   if (UpstreamMetadata(&Input(), &meta)) ...   // graph thread, with the graph stopped
#pragma once

#include "dshow/strmif.h"
#include "dshow/stream_metadata.h"

// True when a filter upstream gave its metadata (which may be empty).
[[nodiscard]] bool UpstreamMetadata(IPin* input, StreamMetadata* out);
