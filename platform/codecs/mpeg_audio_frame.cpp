#include "codecs/mpeg_audio_frame.h"

namespace {

// Bit rates in kb/s by index: [MPEG-1 or not][layer II or III].
constexpr int kBitRates[2][2][15] = {
    // MPEG-2 and 2.5: layers II and III share one table.
    {{0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
    // MPEG-1
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
};
constexpr int kRates[3] = {44100, 48000, 32000};  // MPEG-1; halved for MPEG-2, quartered for 2.5

struct Header {
  bool mpeg1;
  bool layer3;
  int bitRate;  // b/s
  int rate;
};

bool Parse(const BYTE* h, Header* out) {
  if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return false;
  const int version = (h[1] >> 3) & 3;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
  const int layer = (h[1] >> 1) & 3;    // 2 layer II, 1 layer III
  const int rateIndex = (h[2] >> 2) & 3;
  const int bitIndex = h[2] >> 4;
  if (version == 1 || (layer != 1 && layer != 2) || rateIndex == 3 || bitIndex == 0 || bitIndex == 15) return false;
  out->mpeg1 = version == 3;
  out->layer3 = layer == 1;
  out->bitRate = kBitRates[out->mpeg1][out->layer3][bitIndex] * 1000;
  out->rate = kRates[rateIndex] / (version == 3 ? 1 : version == 2 ? 2 : 4);
  return true;
}

// Bytes of a frame without the padding slot.
std::size_t BaseLength(const Header& h) {
  const int factor = (h.layer3 && !h.mpeg1) ? 72 : 144;
  return static_cast<std::size_t>(factor) * h.bitRate / h.rate;
}

}  // namespace

std::size_t MpegFrameLength(const BYTE* header) {
  Header h;
  if (!Parse(header, &h)) return 0;
  return BaseLength(h) + ((header[2] >> 1) & 1);
}

bool AppendOddSilentMpegFrame(const BYTE* header, std::vector<BYTE>* out) {
  Header h;
  if (!Parse(header, &h)) return false;
  const std::size_t base = BaseLength(h);
  const bool pad = base % 2 == 0;                                // the padding slot makes an even length odd
  BYTE frame[4] = {header[0], static_cast<BYTE>(header[1] | 1),  // no CRC
                   static_cast<BYTE>((header[2] & ~2) | (pad ? 2 : 0)), header[3]};
  out->insert(out->end(), frame, frame + 4);
  out->insert(out->end(), base + (pad ? 1 : 0) - 4, BYTE{0});
  return true;
}
