// The media type of one audio stream that libavformat found: AV_STREAM_FORMAT filled from the
// stream's codec parameters, followed by its extradata (see dshow/av_stream_format.h).
#pragma once

#include <cstdint>

#include "dshow/mediatypes.h"

struct AVStream;

// durationSamples: the stream's length at its sample rate, or -1 when unknown.
[[nodiscard]] HRESULT AvStreamMediaType(const AVStream& stream, std::int64_t durationSamples, CMediaType* mt);
