/*
 * Packs and unpacks header fields that straddle byte borders. WriteAdtsHeader fills the fixed bits
 * first and leaves the length to SetAdtsFrameLength, which keeps the neighbouring bits of bytes 3
 * and 5, so those must be set before it.
 */
#include "codecs/adts_header.h"

#include <iterator>

int AdtsRateIndex(int rate) {
  static constexpr int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                   22050, 16000, 12000, 11025, 8000,  7350};
  for (int i = 0; i < static_cast<int>(std::size(kRates)); ++i)
    if (kRates[i] == rate) return i;
  return -1;
}

void WriteAdtsHeader(int rateIndex, int channels, std::size_t frameLength, BYTE* header) {
  header[0] = 0xFF;
  header[1] = 0xF1;                                                                    // sync, MPEG-4, layer 0, no CRC
  header[2] = static_cast<BYTE>((1 << 6) | (rateIndex << 2) | ((channels >> 2) & 1));  // profile LC
  header[3] = static_cast<BYTE>((channels & 3) << 6);
  header[5] = 0x1F;  // buffer fullness 0x7FF, high bits
  header[6] = 0xFC;  // its low bits; one raw data block
  SetAdtsFrameLength(header, frameLength);
}

std::size_t AdtsFrameLength(const BYTE* header) {
  return ((header[3] & 3u) << 11) | (static_cast<std::size_t>(header[4]) << 3) | (header[5] >> 5);
}

// Splits 13 bits as 2, 8 and 3: 2500 gives 1, 0x38 and 4. Above 0x1FFF the first shift would spill
// into the channel bits.
void SetAdtsFrameLength(BYTE* header, std::size_t frameLength) {
  header[3] = static_cast<BYTE>((header[3] & 0xFC) | (frameLength >> 11));
  header[4] = static_cast<BYTE>((frameLength >> 3) & 0xFF);
  header[5] = static_cast<BYTE>(((frameLength & 7) << 5) | (header[5] & 0x1F));
}
