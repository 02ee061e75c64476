// Cases the WAV header writer fuzzer found, kept as unit tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "com/le_bytes.h"
#include "filters/wav_header_writer.h"

namespace {

std::vector<BYTE> Finished(const WavHeaderWriter& w, std::uint64_t dataBytes, std::uint64_t frames) {
  std::vector<BYTE> header = w.Header();
  std::vector<WavHeaderPatch> patches;
  EXPECT_EQ(w.Finish(dataBytes, frames, &patches), S_OK);
  for (const WavHeaderPatch& p : patches)
    for (std::size_t i = 0; i < p.bytes.size(); ++i) header.at(p.offset + i) = p.bytes[i];
  return header;
}

// A limit above the 32-bit sizes (found as: limit 0xF0F0F0F0F0F0F0F0, a 5 GiB data size) must
// not give a RIFF header whose sizes wrapped: past 4 GiB the file is RF64 whatever the limit.
TEST(WavHeaderLimit, LimitAbove32BitsStillMakesRf64PastFourGiB) {
  // The fuzzer's format block: tag 0xF0F0 with 0x17 extra bytes announced but none given,
  // trimmed to one the writer takes.
  std::vector<BYTE> format = {0xF0, 0xF0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0, 0, 0};
  for (std::uint64_t limit : {0xF0F0F0F0F0F0F0F0ull, 0x100000000ull, ~0ull}) {
    SCOPED_TRACE(limit);
    WavHeaderWriter w;
    ASSERT_EQ(w.Init(format.data(), format.size()), S_OK);
    w.SetRf64Limit(limit);
    const std::uint64_t data = 5ull << 30;
    const std::vector<BYTE> h = Finished(w, data, data / 4);
    EXPECT_EQ(std::string(h.begin(), h.begin() + 4), "RF64");
    EXPECT_EQ(le::Read64(h.data() + 28), data);
    EXPECT_EQ(le::Read64(h.data() + 20), h.size() + data - 8);
  }
}

TEST(WavHeaderLimit, LowerLimitsStillApply) {
  std::vector<BYTE> pcm = {1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0};
  WavHeaderWriter w;
  ASSERT_EQ(w.Init(pcm.data(), pcm.size()), S_OK);
  w.SetRf64Limit(1000);
  const std::vector<BYTE> rf64 = Finished(w, 2000, 1000);
  EXPECT_EQ(std::string(rf64.begin(), rf64.begin() + 4), "RF64");
  const std::vector<BYTE> riff = Finished(w, 500, 250);
  EXPECT_EQ(std::string(riff.begin(), riff.begin() + 4), "RIFF");
  EXPECT_EQ(le::Read32(riff.data() + 4), riff.size() + 500 - 8);
}

}  // namespace
