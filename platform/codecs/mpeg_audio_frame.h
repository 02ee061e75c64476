// Frames the encoder core adds to MPEG audio streams (layers II and III) to keep their length
// even: a silent frame of odd length, made from a header of the stream.
#pragma once

#include <cstddef>
#include <vector>

#include "com/types.h"

// The length in bytes of the frame that the 4-byte header starts, or 0 for a header that is
// not a layer II or III frame header.
std::size_t MpegFrameLength(const BYTE* header);

// Appends a silent frame of odd length with the same version, layer, rate, bit rate and mode as
// header (no CRC; side information and data all zero, which decodes as silence). False when the
// header is not usable or no odd length exists for it.
bool AppendOddSilentMpegFrame(const BYTE* header, std::vector<BYTE>* out);
