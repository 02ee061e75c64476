// The sample converter: what it hands on comes in blocks of bounded size whatever the ratio of
// the rates, does not depend on how the input is split, and passes input that already is the
// output through unchanged.
#include "codecs/sample_converter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "dshow/errors.h"

namespace {

PcmFormat MonoS16(int rate) { return PcmFormat{1, rate, PcmSampleType::S16, 2, 0}; }

std::vector<BYTE> Ramp(int frames) {
  std::vector<BYTE> v;
  for (int i = 0; i < frames; ++i) {
    const auto s = static_cast<std::int16_t>(std::lround(12000.0 * std::sin(i * 0.05)));
    v.push_back(BYTE(std::uint16_t(s) & 0xFF));
    v.push_back(BYTE(std::uint16_t(s) >> 8));
  }
  return v;
}

// Everything one conversion hands on, writing the input in pieces of step bytes.
struct Collected {
  std::vector<BYTE> bytes;
  int largestBlock = 0;
  long long framesOut = 0;
};

Collected Convert(const PcmFormat& in, const SampleLayout& out, const std::vector<BYTE>& input, std::size_t step) {
  SampleConverter converter;
  EXPECT_EQ(converter.Open(in, out), S_OK);
  Collected c;
  const std::size_t frameBytes = static_cast<std::size_t>(out.channels) * (out.type == PcmSampleType::S16 ? 2 : 4);
  const SampleConverter::Sink sink = [&](const BYTE* const* planes, int frames) {
    c.largestBlock = std::max(c.largestBlock, frames);
    c.bytes.insert(c.bytes.end(), planes[0], planes[0] + frames * frameBytes);
    return S_OK;
  };
  for (std::size_t at = 0; at < input.size(); at += step)
    EXPECT_EQ(converter.Write(input.data() + at, std::min(step, input.size() - at), sink), S_OK);
  EXPECT_EQ(converter.Flush(sink), S_OK);
  c.framesOut = converter.FramesOut();
  return c;
}

TEST(SampleConverter, HandsOnBoundedBlocksAtAnyRatio) {
  // 1 Hz to 48 kHz: each input frame makes 48000 output frames.
  const std::vector<BYTE> input = Ramp(50);
  const Collected c = Convert(MonoS16(1), {1, 48000, PcmSampleType::S16, false}, input, input.size());
  EXPECT_LE(c.largestBlock, SampleConverter::kBlockFrames);
  EXPECT_NEAR(static_cast<double>(c.framesOut), 50.0 * 48000, 48000.0);
  EXPECT_EQ(static_cast<long long>(c.bytes.size()), 2 * c.framesOut);
}

TEST(SampleConverter, OutputDoesNotDependOnTheSplitOfTheInput) {
  const std::vector<BYTE> input = Ramp(20000);
  const SampleLayout out{2, 48000, PcmSampleType::F32, false};
  const Collected whole = Convert(MonoS16(44100), out, input, input.size());
  const Collected pieces = Convert(MonoS16(44100), out, input, 333);  // odd: frames split between writes
  EXPECT_GT(whole.framesOut, 20000);
  EXPECT_EQ(whole.bytes, pieces.bytes);
}

TEST(SampleConverter, PassesItsOwnLayoutThroughUnchanged) {
  const std::vector<BYTE> input = Ramp(10000);
  SampleConverter probe;
  ASSERT_EQ(probe.Open(MonoS16(8000), {1, 8000, PcmSampleType::S16, false}), S_OK);
  EXPECT_FALSE(probe.Converts());
  const Collected c = Convert(MonoS16(8000), {1, 8000, PcmSampleType::S16, false}, input, 1001);
  EXPECT_EQ(c.bytes, input);
  EXPECT_LE(c.largestBlock, SampleConverter::kBlockFrames);
}

// Float input reaches the encoder finite and within full scale, whatever the input's alignment
// (written in odd pieces, the frames start anywhere): NaN is silence, beyond full scale is full
// scale, the rest unchanged.
TEST(SampleConverter, MakesFloatInputFiniteAndWithinFullScale) {
  const double in[] = {0.5, -0.25, NAN, INFINITY, -INFINITY, 1.5, -3, 1, -1, 0, 0.999, -0.001};
  const float expected[] = {0.5f, -0.25f, 0, 1, -1, 1, -1, 1, -1, 0, 0.999f, -0.001f};
  constexpr int kRepeats = 1000;  // several of the converter's blocks
  for (const PcmSampleType type : {PcmSampleType::F32, PcmSampleType::F64}) {
    SCOPED_TRACE(type == PcmSampleType::F32 ? "float" : "double");
    const std::size_t size = type == PcmSampleType::F32 ? 4 : 8;
    std::vector<BYTE> input;
    for (int r = 0; r < kRepeats; ++r)
      for (const double v : in) {
        BYTE b[8];
        const float f = static_cast<float>(v);
        std::memcpy(b, type == PcmSampleType::F32 ? static_cast<const void*>(&f) : &v, size);
        input.insert(input.end(), b, b + size);
      }
    const PcmFormat format{1, 44100, type, static_cast<int>(size), 0};
    const Collected c = Convert(format, {1, 44100, PcmSampleType::F32, false}, input, 333);
    ASSERT_EQ(c.bytes.size(), sizeof expected * kRepeats);
    for (std::size_t i = 0; i < c.bytes.size() / 4; ++i) {
      float got;
      std::memcpy(&got, c.bytes.data() + 4 * i, 4);
      ASSERT_EQ(got, expected[i % std::size(expected)]) << "sample " << i;
    }
  }
}

// The converter takes its input's speakers by the glue's one channel-layout rule (the decoder
// takes its streams' by the same rule): a mask that names the channels is kept, a count without
// a default layout gets the first speakers, a mask that names more speakers than there are
// channels is not believed (it once made libswresample read the input as six channels).
TEST(SampleConverter, TakesItsInputsSpeakersByTheOneLayoutRule) {
  const SampleLayout stereo{2, 44100, PcmSampleType::S16, false};
  SampleConverter named;
  EXPECT_EQ(named.Open(PcmFormat{3, 44100, PcmSampleType::S16, 6, 0x1 | 0x2 | 0x8}, stereo), S_OK);  // 2.1
  EXPECT_TRUE(named.Converts());
  SampleConverter twelve;
  EXPECT_EQ(twelve.Open(PcmFormat{12, 44100, PcmSampleType::S16, 24, 0}, stereo), S_OK);
  EXPECT_TRUE(twelve.Converts());

  std::vector<BYTE> input = Ramp(2000);
  input.insert(input.end(), input.begin(), input.end());            // 1000 stereo frames
  const PcmFormat misnamed{2, 44100, PcmSampleType::S16, 4, 0x3F};  // six speakers for two channels
  SampleConverter probe;
  ASSERT_EQ(probe.Open(misnamed, stereo), S_OK);
  EXPECT_FALSE(probe.Converts());  // read as the default stereo: nothing to convert
  EXPECT_EQ(Convert(misnamed, stereo, input, 1000).bytes, input);
}

}  // namespace
