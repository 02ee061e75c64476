// ReadWaveMetadata: the metadata chunks of a WAVE file that ParseWaveHeader accepted: LIST/INFO,
// 'bext', 'cue ' with its LIST/adtl labels, 'iXML' and 'id3 '.
//
//   WaveStreamInfo info; ParseWaveHeader(src, &info);
//   StreamMetadata meta; ReadWaveMetadata(src, info, &meta);
//
// It walks the whole first RIFF (metadata stands before or after the audio), skipping the data
// chunk by its size. Every chunk is bounded by its size and by what the file holds; one that is
// malformed, or that would take the metadata past kMaxStreamMetadataBytes, is left out, and a
// walk that cannot go on stops with what it has: the audio never depends on it.
#pragma once

#include "filters/byte_source.h"
#include "dshow/stream_metadata.h"
#include "filters/wave_header_parser.h"

// S_OK, whatever was found (perhaps nothing); a failure only for a read error of the source.
[[nodiscard]] HRESULT ReadWaveMetadata(IByteSource& source, const WaveStreamInfo& info, StreamMetadata* out);
