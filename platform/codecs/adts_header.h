// The 7-byte ADTS header in front of each AAC frame the encoder core writes (MPEG-4, no CRC,
// profile LC, buffer fullness 0x7FF), and its frame length field, which the stream's end may
// lengthen by one byte (stream_padding).
#pragma once

#include <cstddef>

#include "com/types.h"

constexpr std::size_t kAdtsHeaderBytes = 7;
constexpr std::size_t kMaxAdtsFrameLength = 0x1FFF;  // 13 bits, the header counted

// ADTS's sampling-frequency index of a rate, or -1 when it has none.
int AdtsRateIndex(int rate);

// The header of a frame of frameLength bytes (the header counted; at most kMaxAdtsFrameLength).
void WriteAdtsHeader(int rateIndex, int channels, std::size_t frameLength, BYTE* header);

std::size_t AdtsFrameLength(const BYTE* header);
void SetAdtsFrameLength(BYTE* header, std::size_t frameLength);
