// Segment-parallel encoding: the splice plan, parallel output against the serial encode (the
// same bytes where the codec keeps no state across blocks, the same quality at every join
// otherwise), short streams staying serial, and a stop in the middle ending every worker.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <thread>

#include "codecs/codec_filter.h"
#include "codecs/codecs.h"
#include "codecs/segment_plan.h"
#include "com_fixture.h"
#include "dshow/dshow.h"
#include "filter_harness.h"
#include "parallel_support.h"
#include "temp_dir.h"

namespace {

using namespace partest;

constexpr int kRate = 44100;
constexpr int kChannels = 2;

// Small segments and a few workers, so that a short source has many joins; the same workers on
// a machine of any size.
constexpr ParallelTuning kManyJoins{
    .segmentMilliseconds = 700, .serialBelowMilliseconds = 2000, .cheapCodecsToo = true, .exactWorkers = 3};
constexpr ParallelTuning kSerial{.maxWorkers = 1};

// The process's threads. A thread that was just joined can still be listed for a moment (its
// task is reaped after the join returns), so the count is read until it holds still.
int ThreadCount() {
  // A sanitizer's runtime starts a helper thread with the process's first thread; make that
  // happen before anything is counted.
  static const bool warmed = [] {
    std::thread([] {}).join();
    return true;
  }();
  (void)warmed;
  int last = TasksListed();
  for (int i = 0; i < 200; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const int now = TasksListed();
    if (now == last) return now;
    last = now;
  }
  return last;
}

// The thread count once it is the expected one, or the last reading after two seconds: a loaded
// machine may take longer than ThreadCount's moment to reap a thread that was just joined,
// while a thread that was never joined stays listed.
int ThreadCountReaching(int expected) {
  int now = TasksListed();
  for (int i = 0; i < 400 && now != expected; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    now = TasksListed();
  }
  return now;
}

const std::vector<std::int16_t>& Music20s() {
  static const std::vector<std::int16_t> pcm = MusicLike(20, kRate, kChannels);
  return pcm;
}

// --- the plan ---

struct PlanCase {
  int frame;
  long long segmentFrames;
  SegmentSplice splice;
  long long index;
  long long inputStart, inputEnd, dropped, kept;
  int lanes = 0;
};

// AAC on warm lanes: K = 430 on a lane's first segment, 8 on the others, P = 1.
constexpr SegmentSplice kWarm{
    .enabled = true, .preRoll = 430, .postRoll = 1, .segmentMilliseconds = 5000, .warmPreRoll = 8};

TEST(SegmentPlan, FeedsEachSegmentItsPreRollAndPostRollAndKeepsItsOwnFrames) {
  const PlanCase cases[] = {
      // MP3: K = 4, P = 1, segments of 3 frames' worth rounded down to whole frames.
      {1152, 3 * 1152 + 100, {true, 4, 1, 0}, 0, 0, 4 * 1152, 0, 3},
      {1152, 3 * 1152 + 100, {true, 4, 1, 0}, 1, 0, 7 * 1152, 3, 3},
      {1152, 3 * 1152 + 100, {true, 4, 1, 0}, 5, 11 * 1152, 19 * 1152, 4, 3},
      // AC-3: K = 1, P = 0.
      {1536, 10 * 1536, {true, 1, 0, 0}, 0, 0, 10 * 1536, 0, 10},
      {1536, 10 * 1536, {true, 1, 0, 0}, 2, 19 * 1536, 30 * 1536, 1, 10},
      // PCM: no roll at all; a segment shorter than a frame is one frame.
      {4096, 100, {true, 0, 0, 0}, 3, 3 * 4096, 4 * 4096, 0, 1},
      // Three warm lanes of 200-frame segments: segments 0 to 2 start new encoders (the first two
      // from the stream's start), segment 3 on lane 0's warm one.
      {1024, 200 * 1024, kWarm, 1, 0, 401 * 1024, 200, 200, 3},
      {1024, 200 * 1024, kWarm, 2, 0, 601 * 1024, 400, 200, 3},
      {1024, 200 * 1024, kWarm, 3, 592 * 1024, 801 * 1024, 8, 200, 3},
      {1024, 200 * 1024, kWarm, 7, 1392 * 1024, 1601 * 1024, 8, 200, 3},
      // Without lanes the warm pre-roll is not used.
      {1024, 200 * 1024, kWarm, 7, 970 * 1024, 1601 * 1024, 430, 200, 0},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.frame) + " segment " + std::to_string(c.index));
    const SegmentPlan plan(c.frame, c.segmentFrames, c.splice, c.lanes);
    EXPECT_EQ(plan.Length() % c.frame, 0);
    EXPECT_EQ(plan.Lanes(), c.lanes);
    EXPECT_EQ(plan.Warm(c.index), c.lanes > 0 && c.index >= c.lanes);
    if (c.lanes > 0) {
      EXPECT_EQ(plan.LaneOf(c.index), c.index % c.lanes);
    }
    EXPECT_EQ(plan.InputStart(c.index), c.inputStart);
    EXPECT_EQ(plan.InputEnd(c.index), c.inputEnd);
    EXPECT_EQ(plan.DroppedPackets(c.index), c.dropped);
    EXPECT_EQ(plan.KeptPackets(), c.kept);
    // Kept packets start exactly at the segment: InputStart + dropped frames.
    EXPECT_EQ(plan.InputStart(c.index) + plan.DroppedPackets(c.index) * c.frame, plan.Start(c.index));
    EXPECT_FALSE(plan.ReadyBefore(c.index, plan.InputEnd(c.index)));
    EXPECT_TRUE(plan.ReadyBefore(c.index, plan.InputEnd(c.index) + 1));
  }
}

// --- the schedule ---

struct ScheduleCase {
  const char* name;
  SegmentSplice splice;
  int fixedMilliseconds;
  int workers;
  double streamSeconds;  // 0: the length is not known
  double segmentSeconds;
  std::size_t window;
  long long segments = 0;  // how many the stream is cut into, where the length is balanced
  int lanes = 0;
  long long heldBudget = kHeldInputBudget;
};

void PrintTo(const ScheduleCase& c, std::ostream* os) { *os << c.name; }

constexpr SegmentSplice kFixed{true, 4, 1, 3000, false};
constexpr SegmentSplice kBalanced{true, 430, 1, 20000, false, 300000};

class Schedule : public ::testing::TestWithParam<ScheduleCase> {};

TEST_P(Schedule, CutsTheStreamAsTheCodecAsks) {
  const ScheduleCase& c = GetParam();
  const long long stream = static_cast<long long>(c.streamSeconds * kRate);
  // Stereo 16-bit, as the segments hold a CD source: 4 bytes a frame.
  const SegmentSchedule s = ScheduleSegments(c.splice, c.fixedMilliseconds, kRate, 1024, 4, c.workers, stream);
  EXPECT_NEAR(static_cast<double>(s.segmentFrames) / kRate, c.segmentSeconds, 0.03);  // within a frame
  EXPECT_EQ(s.window, c.window);
  EXPECT_EQ(s.lanes, c.lanes);
  EXPECT_EQ(s.heldBudget, c.heldBudget);
  if (c.segments > 0) {
    // Whole frames, and that many cover the stream: no sliver is left over for one more.
    EXPECT_EQ(s.segmentFrames % 1024, 0);
    EXPECT_EQ((stream + s.segmentFrames - 1) / s.segmentFrames, c.segments);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Segments, Schedule,
    ::testing::Values(
        ScheduleCase{"FixedLengthTwoPerWorker", kFixed, 0, 4, 600, 3, 8},
        ScheduleCase{"FixedLengthWhateverTheStream", kFixed, 0, 4, 0, 3, 8},
        ScheduleCase{"TuningOverridesTheCodec", kBalanced, 700, 4, 600, 0.7, 8},
        ScheduleCase{"UnknownLengthShortestSegments", kBalanced, 0, 4, 0, 20, 8},
        ScheduleCase{"OneSegmentPerWorker", kBalanced, 0, 8, 240, 30, 9, 8},
        ScheduleCase{"TwoWorkersHalfEach", kBalanced, 0, 2, 600, 300, 3, 2},
        ScheduleCase{"LongStreamKeepsTheLongest", kBalanced, 0, 2, 3600, 300, 3, 12},
        // 8 workers on 600 s: the 7 segments before the last one's start hold 7 x 75 s, within
        // twice the budget (2 x 56 MiB / 7 / 4 bytes = 95.2 s each): one round of 75 s.
        ScheduleCase{"ManyWorkersOneRoundWithinTwiceTheBudget", kBalanced, 0, 8, 600, 75, 9, 8},
        ScheduleCase{"AllCoresOneRoundWithinTwiceTheBudget", kBalanced, 0, 15, 600, 40, 16, 15},
        // 2 x 56 MiB / 7 / 4 bytes (95.2 s): five rounds of 90 s.
        ScheduleCase{"ManyWorkersLongStreamStayWithinTheBudget", kBalanced, 0, 8, 3600, 90, 9, 40},
        // 2 x 56 MiB / 14 / 4 bytes (47.6 s): six rounds of 40 s.
        ScheduleCase{"AllCoresLongStreamStayWithinTheBudget", kBalanced, 0, 15, 3600, 40, 16, 90},
        ScheduleCase{"ShortStreamKeepsTheShortest", kBalanced, 0, 8, 60, 20, 9, 3},
        // Warm lanes, two segments per worker in flight, one lane per worker (or fewer on a short
        // stream): the segments as long as keeps the first round's input (the lanes' segments and
        // a pre-roll of 430 frames, 4 bytes a frame) within 12 MiB, and at least the codec's 5 s;
        // at least 8 MiB is held, at most 16.
        ScheduleCase{"WarmLanesUnknownLength", kWarm, 0, 8, 0, 330 * 1024 / 44100.0, 16, 0, 8,
                     (8 * 330 * 1024LL + 430 * 1024) * 4},
        // 600 s on 15 lanes: 120 segments of 5 s, a multiple of 15.
        ScheduleCase{"WarmLanesEvenRounds", kWarm, 0, 15, 600, 5, 30, 120, 15, (15 * 216LL * 1024 + 430 * 1024) * 4},
        // On 7 lanes 8.75 s would fit: 70 segments of 8.59 s, not 69.
        ScheduleCase{"WarmLanesEvenRoundsOnSeven", kWarm, 0, 7, 600, 370 * 1024 / 44100.0, 14, 70, 7,
                     (7 * 370 * 1024LL + 430 * 1024) * 4},
        // 60 s hold a 430-frame pre-roll (10 s) six times: 6 lanes of one segment each.
        ScheduleCase{"WarmLanesShortStreamFewerLanes", kWarm, 0, 15, 60, 431 * 1024 / 44100.0, 30, 6, 6,
                     (6 * 431 * 1024LL + 430 * 1024) * 4},
        // 15 s: two lanes of one segment each.
        ScheduleCase{"WarmLanesAtLeastTwo", kWarm, 0, 15, 15, 323 * 1024 / 44100.0, 30, 2, 2, kWarmHeldBudget},
        // The tuning's length stays as it is.
        ScheduleCase{"WarmLanesTuningOverridesTheLength", kWarm, 700, 4, 600, 0.7, 8, 0, 4, kWarmHeldBudget},
        ScheduleCase{"WarmLanesHoldAtMostTwiceTheLeast", kWarm, 10000, 15, 600, 10, 30, 0, 15, 2 * kWarmHeldBudget}),
    [](const ::testing::TestParamInfo<ScheduleCase>& p) { return std::string(p.param.name); });

// --- parallel against serial ---

enum class Expect { SameBytes, SameQuality };

struct MatchCase {
  const char* name;
  int codec;        // the codec encoded in segments
  int serialCodec;  // the serial encode it is held against
  int format;
  Expect expect;
  double joinTolerance;      // dB the parallel encode may lose in any window at a join
  double joinMeanTolerance;  // dB it may lose in the windows at the joins on average
  double wholeTolerance;     // dB it may lose over the whole stream
  ParallelTuning tuning;
  double seconds;
  bool lengthKnown = false;  // the encoder is told the stream's length, as the graph tells it
};

void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

// clang-format off
const MatchCase kMatchCases[] = {
    {"Pcm16Stereo", 0, 0, 17, Expect::SameBytes, 0, 0, 0, kManyJoins, 20},
    {"Pcm8MonoResampled", 0, 0, 0, Expect::SameBytes, 0, 0, 0, kManyJoins, 20},
    {"ALawStereo", 3, 3, 7, Expect::SameBytes, 0, 0, 0, kManyJoins, 20},
    {"MuLawMonoDownmixed", 4, 4, 6, Expect::SameBytes, 0, 0, 0, kManyJoins, 20},
    {"ImaAdpcmStereo", 1, 1, 7, Expect::SameQuality, 0.5, 0.5, 0.05, kManyJoins, 20},
    {"MsAdpcmStereo", 2, 2, 7, Expect::SameQuality, 0.5, 0.5, 0.05, kManyJoins, 20},
    {"Ac3Stereo", 11, 11, 3, Expect::SameQuality, 0.5, 0.5, 0.05, kManyJoins, 20},
    {"Mp2Stereo", 8, 8, 14, Expect::SameQuality, 0.5, 0.5, 0.05, kManyJoins, 20},
    {"Wma1Stereo", 9, 9, 5, Expect::SameQuality, 0.5, 0.5, 0.05, kManyJoins, 20},
    {"Wma2Stereo", 10, 10, 9, Expect::SameQuality, 0.5, 0.5, 0.05, kManyJoins, 20},
    // The all-cores MP3 against LAME with the reservoir off, encoded serially.
    {"Mp3AllCores", 13, 13, 17, Expect::SameQuality, 0.5, 0.5, 0.05, kManyJoins, 20},
    // AAC against its serial twin on warm lanes: segments of 5 s on 4 workers (48 joins, 44 of
    // them on warm encoders), and as the codec cuts a stream of known length on 4 workers (8
    // segments, 4 on warm encoders). Two AAC encodes whose rate control
    // started at different places differ by up to 1.5 dB in a 50 ms window anywhere, joins or
    // not (measured on this source: windows 5 to 15 s past every join, -1.5 to +1.4 dB), so a
    // single window is held only to what a click would break, and the joins on average to 0.5 dB.
    {"AacAllCores", 14, 12, 6, Expect::SameQuality, 3.0, 0.5, 0.5,
     {.segmentMilliseconds = 5000, .serialBelowMilliseconds = 2000, .exactWorkers = 4}, 240},
    {"AacAllCoresBalanced", 14, 12, 6, Expect::SameQuality, 3.0, 0.5, 0.5,
     {.segmentMilliseconds = 0, .serialBelowMilliseconds = 2000, .exactWorkers = 4}, 70, true},
    // Three lanes, the stream ending within a lane's third segment: the last segment keeps the
    // warm encoder's tail, the ones opened for the pre-roll past it are dropped.
    {"AacAllCoresUnevenEnd", 14, 12, 6, Expect::SameQuality, 3.0, 0.5, 0.5,
     {.segmentMilliseconds = 5000, .serialBelowMilliseconds = 2000, .exactWorkers = 3}, 37.3},
};
// clang-format on

class ParallelMatchesSerial : public ::testing::TestWithParam<MatchCase> {};

TEST_P(ParallelMatchesSerial, DecodesToTheSerialEncodesSamplesAtEveryJoin) {
  const MatchCase& k = GetParam();
  const std::vector<std::int16_t> longSource =
      k.seconds > 20 ? MusicLike(k.seconds, kRate, kChannels) : std::vector<std::int16_t>{};
  const std::vector<std::int16_t>& pcm = k.seconds > 20 ? longSource : Music20s();
  const CodecDescriptor& codec = CodecTable()[k.codec];
  const FormatDescriptor& format = codec.formats[k.format];
  SCOPED_TRACE(format.label);
  const int threadsBefore = ThreadCount();

  const Encoded serial = EncodeWith(CodecTable()[k.serialCodec], format, pcm, kChannels, kRate, kSerial);
  const Encoded parallel = EncodeWith(codec, format, pcm, kChannels, kRate, k.tuning, k.lengthKnown);
  ASSERT_EQ(serial.result, S_OK);
  ASSERT_EQ(parallel.result, S_OK);
  EXPECT_FALSE(serial.inSegments);
  EXPECT_TRUE(parallel.inSegments);
  EXPECT_EQ(ThreadCountReaching(threadsBefore), threadsBefore) << "the workers are joined when the encode closes";
  EXPECT_EQ(parallel.frames, serial.frames) << "the same 'fact'";
  EXPECT_EQ(parallel.bytes.size() % 2, 0u) << "an even data chunk";
  if (k.expect == Expect::SameBytes) {
    EXPECT_EQ(parallel.bytes, serial.bytes);
    return;
  }

  // Both decode cleanly with ffmpeg, to the same length.
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  WriteWav(dir.File("serial.wav"), format, serial.bytes, serial.frames);
  WriteWav(dir.File("parallel.wav"), format, parallel.bytes, parallel.frames);
  const Decoded s = DecodeWithFfmpeg(dir.File("serial.wav"));
  const Decoded p = DecodeWithFfmpeg(dir.File("parallel.wav"));
  ASSERT_TRUE(s.ok) << s.errors;
  ASSERT_TRUE(p.ok) << p.errors;
  EXPECT_EQ(p.pcm.size(), s.pcm.size());
  EXPECT_GE(p.pcm.size(), pcm.size());

  // SNR against the source, after the encoder's delay: over the whole stream, and in a 50 ms
  // window around every join.
  const long long lag = FindLag(pcm, s.pcm, kChannels, kRate, 3000, -3000);
  const long long frames = static_cast<long long>(pcm.size() / kChannels);
  const double wholeSerial = Snr(pcm, s.pcm, kChannels, lag, 0, frames);
  const double wholeParallel = Snr(pcm, p.pcm, kChannels, lag, 0, frames);
  EXPECT_GT(wholeSerial, 15.0) << "the delay was found";
  EXPECT_GE(wholeParallel, wholeSerial - k.wholeTolerance);

  EncoderCore probe;
  PcmFormat in{kChannels, kRate, PcmSampleType::S16, 2 * kChannels, 0};
  ASSERT_EQ(probe.Open(in, codec, format), S_OK);
  const SegmentSchedule schedule =
      ScheduleSegments(codec.splice, k.tuning.segmentMilliseconds, kRate, probe.Info().frameSamples,
                       ParallelEncoder::HeldFrameBytes(in, format, probe.Info()), ParallelWorkerCount(k.tuning),
                       k.lengthKnown ? frames : 0);
  const SegmentPlan plan(probe.Info().frameSamples, schedule.segmentFrames, codec.splice);
  EXPECT_EQ(parallel.segmentFrames, plan.Length()) << "the joins are where the schedule puts them";
  const long long half = kRate / 40;
  int joins = 0;
  double lost = 0;
  for (long long i = 1; plan.Start(i) + half < frames; ++i, ++joins) {
    const long long at = plan.Start(i);
    const double ws = Snr(pcm, s.pcm, kChannels, lag, at - half, at + half);
    const double wp = Snr(pcm, p.pcm, kChannels, lag, at - half, at + half);
    EXPECT_GE(wp, ws - k.joinTolerance) << "join " << i << " at frame " << at;
    lost += ws - wp;
  }
  EXPECT_GE(joins, k.lengthKnown ? 1 : 3);
  if (joins > 0) {
    EXPECT_LE(lost / joins, k.joinMeanTolerance) << "dB lost at the joins on average";
  }
}

INSTANTIATE_TEST_SUITE_P(Codecs, ParallelMatchesSerial, ::testing::ValuesIn(kMatchCases),
                         [](const ::testing::TestParamInfo<MatchCase>& p) { return std::string(p.param.name); });

// Where the encoder's rate is the source's, each worker converts its own segment: whatever the
// source's sample type and channels, the stream is the serial encode's, byte for byte.
TEST(ParallelEncoding, WorkersConvertEverySourceAsTheSerialEncodeDoes) {
  struct Case {
    const char* name;
    int channels;
    PcmSampleType type;
    int codec, format;
  };
  const Case cases[] = {
      {"six channels downmixed to stereo PCM", 6, PcmSampleType::S16, 0, 17},
      {"24-bit stereo to 16-bit PCM", 2, PcmSampleType::S24, 0, 17},
      {"8-bit mono to stereo PCM", 1, PcmSampleType::U8, 0, 17},
      {"float stereo to A-law", 2, PcmSampleType::F32, 3, 7},
      {"32-bit stereo to u-law mono", 2, PcmSampleType::S32, 4, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::int16_t> music = MusicLike(20, kRate, c.channels);
    const int bytes = BytesPerSample(c.type);
    PcmFormat in{c.channels, kRate, c.type, c.channels * bytes, 0};
    std::vector<BYTE> pcm;
    pcm.reserve(music.size() * static_cast<std::size_t>(bytes));
    for (std::int16_t x : music) {
      // The same music at the type's full scale, with something in the low bits.
      const std::int32_t wide = x * 65536 + (x & 0xFF) * 256;
      std::uint32_t word = 0;
      switch (c.type) {
        case PcmSampleType::U8: word = static_cast<std::uint32_t>((x >> 8) + 128); break;
        case PcmSampleType::S16: word = static_cast<std::uint16_t>(x); break;
        case PcmSampleType::S24: word = static_cast<std::uint32_t>(wide) >> 8; break;
        case PcmSampleType::S32: word = static_cast<std::uint32_t>(wide); break;
        case PcmSampleType::F32: {
          const float f = static_cast<float>(wide) / 2147483648.0f;
          std::memcpy(&word, &f, 4);
          break;
        }
        case PcmSampleType::F64: break;
      }
      for (int b = 0; b < bytes; ++b) pcm.push_back(static_cast<BYTE>(word >> (8 * b)));
    }
    const CodecDescriptor& codec = CodecTable()[c.codec];
    const FormatDescriptor& format = codec.formats[c.format];
    ASSERT_EQ(format.wave.nSamplesPerSec, static_cast<DWORD>(kRate)) << "the workers convert only at the same rate";
    const Encoded serial = EncodeBytes(codec, format, pcm, in, kSerial);
    const Encoded parallel = EncodeBytes(codec, format, pcm, in, kManyJoins);
    ASSERT_EQ(serial.result, S_OK);
    ASSERT_EQ(parallel.result, S_OK);
    EXPECT_TRUE(parallel.inSegments);
    EXPECT_EQ(parallel.frames, serial.frames);
    EXPECT_EQ(parallel.bytes.size(), serial.bytes.size());
    EXPECT_TRUE(parallel.bytes == serial.bytes) << "the same bytes";
  }
}

// A float source with NaN and infinite samples: every segment's encoder gets finite samples
// (WMA fails on one that is not), whether the workers convert (the encoder's rate) or the
// samples are resampled before the segments (another rate), and the stream is the serial one.
TEST(ParallelEncoding, SamplesThatAreNotFiniteReachNoSegmentsEncoder) {
  const CodecDescriptor& codec = CodecTable()[10];    // WMA 2: one frame of pre-roll splices exactly
  const FormatDescriptor& format = codec.formats[7];  // Stereo - 44 kHz - 64 kbps
  for (int rate : {kRate, 48000}) {
    SCOPED_TRACE(rate);
    const std::vector<std::int16_t> music = MusicLike(12, rate, 2);
    std::vector<BYTE> pcm;
    for (std::size_t i = 0; i < music.size(); ++i) {
      float f = music[i] / 32768.0f;
      if (i % 4999 == 0) f = std::numeric_limits<float>::quiet_NaN();
      if (i % 7001 == 1) f = std::numeric_limits<float>::infinity();
      if (i % 9001 == 2) f = -std::numeric_limits<float>::infinity();
      BYTE b[4];
      std::memcpy(b, &f, 4);
      pcm.insert(pcm.end(), b, b + 4);
    }
    const PcmFormat in{2, rate, PcmSampleType::F32, 8, 0};
    const Encoded serial = EncodeBytes(codec, format, pcm, in, kSerial);
    const Encoded parallel = EncodeBytes(codec, format, pcm, in, kManyJoins);
    ASSERT_EQ(serial.result, S_OK);
    ASSERT_EQ(parallel.result, S_OK);
    EXPECT_TRUE(parallel.inSegments);
    EXPECT_TRUE(parallel.bytes == serial.bytes) << "the same bytes";
  }
}

// Streams shorter than the hold-back, and any stream with one worker, are the serial encode.
TEST(ParallelEncoding, ShortStreamsAndOneWorkerStaySerial) {
  const CodecDescriptor& codec = CodecTable()[13];
  const FormatDescriptor& format = codec.formats[17];
  const std::vector<std::int16_t> shortSource = MusicLike(5, kRate, kChannels);
  const Encoded serial = EncodeWith(codec, format, shortSource, kChannels, kRate, kSerial);
  const Encoded held = EncodeWith(codec, format, shortSource, kChannels, kRate, {.exactWorkers = 4});
  ASSERT_EQ(held.result, S_OK);
  EXPECT_FALSE(held.inSegments) << "5 s is below the default 8 s";
  EXPECT_EQ(held.bytes, serial.bytes);
  EXPECT_EQ(held.frames, serial.frames);

  const Encoded single = EncodeWith(codec, format, Music20s(), kChannels, kRate,
                                    {.maxWorkers = 1, .segmentMilliseconds = 700, .serialBelowMilliseconds = 0});
  ASSERT_EQ(single.result, S_OK);
  EXPECT_FALSE(single.inSegments);
}

// A source that says it is long goes to the segments with its first write, with no seconds held
// back; one that then ends within a segment is still the serial encode, byte for byte.
TEST(ParallelEncoding, ASourceSaidToBeLongStartsTheSegmentsAtOnce) {
  const CodecDescriptor& codec = CodecTable()[13];
  const FormatDescriptor& format = codec.formats[17];
  const std::vector<std::int16_t> second = MusicLike(1, kRate, kChannels);
  const Encoded serial = EncodeWith(codec, format, second, kChannels, kRate, kSerial);
  SetParallelTuning({.exactWorkers = 4});
  StreamEncoder enc;
  ASSERT_EQ(enc.Open(PcmFormat{.channels = kChannels, .sampleRate = kRate, .blockAlign = 2 * kChannels}, codec, format),
            S_OK);
  enc.ExpectInputFrames(600LL * kRate);  // ten minutes, it says
  const auto* data = reinterpret_cast<const BYTE*>(second.data());
  std::vector<BYTE> bytes;
  for (std::size_t at = 0; at < second.size() * 2; at += 8192) {
    ASSERT_EQ(enc.Write(data + at, std::min<std::size_t>(8192, second.size() * 2 - at)), S_OK);
    EXPECT_TRUE(enc.InSegments()) << "at byte " << at;
    bytes.insert(bytes.end(), enc.Output().begin(), enc.Output().end());
    enc.ConsumeOutput();
  }
  ASSERT_EQ(enc.Finish(), S_OK);
  bytes.insert(bytes.end(), enc.Output().begin(), enc.Output().end());
  EXPECT_EQ(enc.FramesConsumed(), serial.frames);
  EXPECT_TRUE(bytes == serial.bytes) << "one segment, the serial encode";
  enc.Close();
  SetParallelTuning({});
}

// A codec that needs more workers than the machine (or the tuning) gives to beat one thread
// encodes serially: the serial encode's bytes.
TEST(ParallelEncoding, FewerWorkersThanTheCodecNeedsStaySerial) {
  CodecDescriptor codec = CodecTable()[11];
  codec.splice.fewestWorkers = 3;
  const FormatDescriptor& format = codec.formats[3];
  const ParallelTuning two{.segmentMilliseconds = 700, .serialBelowMilliseconds = 2000, .exactWorkers = 2};
  ParallelTuning three = two;
  three.exactWorkers = 3;
  const Encoded serial = EncodeWith(codec, format, Music20s(), kChannels, kRate, kSerial);
  const Encoded onTwo = EncodeWith(codec, format, Music20s(), kChannels, kRate, two);
  const Encoded onThree = EncodeWith(codec, format, Music20s(), kChannels, kRate, three);
  ASSERT_EQ(onTwo.result, S_OK);
  ASSERT_EQ(onThree.result, S_OK);
  EXPECT_FALSE(onTwo.inSegments);
  EXPECT_TRUE(onTwo.bytes == serial.bytes);
  EXPECT_TRUE(onThree.inSegments) << "enough workers";
}

// A worker whose encode fails ends the whole encode with that failure: the Write or Finish that
// learns of it returns it, every later call returns it too, and Close joins every worker.
TEST(ParallelEncoding, AWorkersFailureEndsTheEncode) {
  const CodecDescriptor& codec = CodecTable()[13];
  const FormatDescriptor& real = codec.formats[17];
  PcmFormat in{kChannels, kRate, PcmSampleType::S16, 2 * kChannels, 0};
  EncoderCore probe;
  ASSERT_EQ(probe.Open(in, codec, real), S_OK);
  const EncoderCore::EncoderInfo info = probe.Info();

  FormatDescriptor missing = real;  // the workers cannot open their encoder
  missing.settings.encoder = "sonafex_no_such_encoder";
  EncoderCore::EncoderInfo shortFrames = info;  // the workers make fewer packets than the splice needs
  shortFrames.frameSamples = info.frameSamples / 4;
  struct Case {
    const char* name;
    const FormatDescriptor* format;
    EncoderCore::EncoderInfo info;
  };
  for (const Case& c : {Case{"encoder missing", &missing, info}, Case{"packets missing", &real, shortFrames}}) {
    SCOPED_TRACE(c.name);
    const int threadsBefore = ThreadCount();
    const SegmentSchedule schedule{static_cast<long long>(kRate) * 7 / 10, 6};
    ParallelEncoder enc;
    ASSERT_EQ(enc.Open(in, codec, *c.format, c.info, 3, schedule), S_OK);
    EXPECT_EQ(ThreadCountReaching(threadsBefore + 3), threadsBefore + 3);
    const std::vector<std::int16_t>& pcm = Music20s();
    const auto* data = reinterpret_cast<const BYTE*>(pcm.data());
    HRESULT hr = S_OK;
    for (std::size_t at = 0; SUCCEEDED(hr) && at < pcm.size() * 2; at += 8192)
      hr = enc.Write(data + at, std::min<std::size_t>(8192, pcm.size() * 2 - at));
    if (SUCCEEDED(hr)) hr = enc.Finish();
    EXPECT_EQ(hr, SFX_E_ENCODER_FAILED);
    EXPECT_EQ(enc.Write(data, 8192), SFX_E_ENCODER_FAILED) << "the failure stays";
    EXPECT_EQ(enc.Finish(), SFX_E_ENCODER_FAILED);
    enc.Close();
    EXPECT_EQ(ThreadCountReaching(threadsBefore), threadsBefore) << "Close joined the workers";
  }
}

// The input is held in chunks that every worker drops as it encodes them: with a small budget the
// reader waits for the workers, holds no more than the budget and the segments that could not
// finish without more input, and the stream is the one an unbounded encode makes.
TEST(ParallelEncoding, HoldsNoMoreInputThanItsBudget) {
  const CodecDescriptor& codec = CodecTable()[13];
  const FormatDescriptor& format = codec.formats[17];
  PcmFormat in{kChannels, kRate, PcmSampleType::S16, 2 * kChannels, 0};
  EncoderCore probe;
  ASSERT_EQ(probe.Open(in, codec, format), S_OK);
  const std::vector<std::int16_t>& pcm = Music20s();
  const auto* data = reinterpret_cast<const BYTE*>(pcm.data());
  const long long segment = kRate * 7 / 10;
  const auto encode = [&](long long budget, long long* peak) {
    ParallelEncoder enc;
    std::vector<BYTE> out;
    EXPECT_EQ(enc.Open(in, codec, format, probe.Info(), 3, SegmentSchedule{segment, 6, budget}), S_OK);
    HRESULT hr = S_OK;
    for (std::size_t at = 0; SUCCEEDED(hr) && at < pcm.size() * 2; at += 8192) {
      hr = enc.Write(data + at, std::min<std::size_t>(8192, pcm.size() * 2 - at));
      out.insert(out.end(), enc.Output().begin(), enc.Output().end());
      enc.ConsumeOutput();
    }
    if (SUCCEEDED(hr)) hr = enc.Finish();
    EXPECT_EQ(hr, S_OK);
    out.insert(out.end(), enc.Output().begin(), enc.Output().end());
    *peak = enc.PeakHeldBytes();
    return out;
  };
  long long unboundedPeak = 0, boundedPeak = 0;
  const std::vector<BYTE> unbounded = encode(1LL << 40, &unboundedPeak);
  const long long budget = 256 << 10;
  const std::vector<BYTE> bounded = encode(budget, &boundedPeak);
  EXPECT_TRUE(bounded == unbounded) << "the same stream";
  // A segment's input with its rolls (4 frames before, 1 after), and one chunk being filled.
  const long long oneSegment = (segment + 5 * 1152) * in.blockAlign;
  EXPECT_LE(boundedPeak, budget + oneSegment + static_cast<long long>(ParallelEncoder::kChunkFrames) * in.blockAlign);
  EXPECT_GT(unboundedPeak, boundedPeak) << "the budget was what held the reader back";
}

// --- through the filter ---

// A sink that takes the first samples and then fails, like a File Writer whose disk is full.
class CFailingSink final : public CBaseFilter {
 public:
  class Pin final : public CBaseInputPin {
   public:
    explicit Pin(CFailingSink* f) : CBaseInputPin(f, u"In"), owner_(f) {}
    HRESULT CheckMediaType(const AM_MEDIA_TYPE*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample*) override {
      const HRESULT hr = CheckStreaming();
      if (FAILED(hr)) return hr;
      return owner_->received.fetch_add(1) < 2 ? S_OK : E_FAIL;
    }

   private:
    CFailingSink* owner_;
  };
  CFailingSink() : CBaseFilter(harness::kSinkClsid), pin_(this) {}
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &pin_ : nullptr; }
  Pin& In() { return pin_; }
  std::atomic<int> received{0};

 private:
  Pin pin_;
};

class ParallelFilterTest : public ComFixture {
 protected:
  void RegisterClasses(ClassRegistry& registry) override {
    RegisterMediaFrameworkClasses(registry);
    RegisterInstalledCodecs(registry);
  }
  void SetUp() override {
    ComFixture::SetUp();
    threads_ = ThreadCount();
    SetParallelTuning(kManyJoins);
  }
  void TearDown() override {
    SetParallelTuning({});
    EXPECT_EQ(ThreadCountReaching(threads_), threads_) << "a thread outlived the stream";
    ComFixture::TearDown();
  }
  static ComPtr<IBaseFilter> Create(int codec) {
    ComPtr<IBaseFilter> f;
    EXPECT_EQ(CoCreateInstance(CodecTable()[codec].clsid, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(f.GetAddressOf())),
              S_OK);
    return f;
  }
  static const BYTE* Bytes(const std::vector<std::int16_t>& pcm) { return reinterpret_cast<const BYTE*>(pcm.data()); }

  int threads_ = 0;
};

// The filter delivers the parallel encode's bytes in order, with media times that run without
// gaps to the serial encode's 'fact'.
TEST_F(ParallelFilterTest, DeliversTheSplicedStreamWithContiguousMediaTimes) {
  const std::vector<std::int16_t>& pcm = Music20s();
  for (int codecIndex : {11, 13}) {
    const CodecDescriptor& codec = CodecTable()[codecIndex];
    const FormatDescriptor& format = codec.formats[codecIndex == 11 ? 3 : 17];
    SCOPED_TRACE(format.label);
    const Encoded expected = EncodeWith(codec, format, pcm, kChannels, kRate, kManyJoins);
    const Encoded serial = EncodeWith(codec, format, pcm, kChannels, kRate, kSerial);
    SetParallelTuning(kManyJoins);
    ASSERT_TRUE(expected.inSegments);

    auto source = ComPtr<harness::CPushSource>::Adopt(new harness::CPushSource());
    auto sink = ComPtr<harness::CCollectSink>::Adopt(new harness::CCollectSink());
    ComPtr<IBaseFilter> filter = Create(codecIndex);
    ComPtr<IPin> in = harness::FindPin(filter.Get(), PINDIR_INPUT), out = harness::FindPin(filter.Get(), PINDIR_OUTPUT);
    ComPtr<IAMStreamConfig> config;
    ASSERT_EQ(out.As(&config), S_OK);
    CMediaType want = MediaTypeForFormat(format);
    ASSERT_EQ(config->SetFormat(&want), S_OK);
    const CMediaType pcmType = harness::PcmType(kChannels, kRate, 16);
    ASSERT_EQ(source->Out().Connect(in.Get(), &pcmType), S_OK);
    ASSERT_EQ(out->Connect(&sink->In(), nullptr), S_OK);
    ASSERT_EQ(sink->Pause(), S_OK);
    ASSERT_EQ(filter->Pause(), S_OK);
    ASSERT_EQ(source->Pause(), S_OK);
    for (std::size_t at = 0; at < pcm.size() * 2; at += 8192)
      ASSERT_EQ(source->Push(Bytes(pcm) + at, std::min<std::size_t>(8192, pcm.size() * 2 - at)), S_OK);
    ASSERT_EQ(source->Out().DeliverEndOfStream(), S_OK);
    source->Stop();
    filter->Stop();
    sink->Stop();
    EXPECT_EQ(sink->endOfStreams, 1);
    EXPECT_EQ(sink->bytes, expected.bytes);
    EXPECT_GT(sink->mediaTimes.size(), 3u) << "delivered segment by segment";
    LONGLONG at = 0;
    for (const auto& [start, end] : sink->mediaTimes) {
      EXPECT_EQ(start, at);
      EXPECT_GE(end, start);
      at = end;
    }
    EXPECT_EQ(at, serial.frames);
    harness::Unplug(&source->Out(), in.Get());
    harness::Unplug(out.Get(), &sink->In());
  }
}

// A stop while the source is still pushing, and a write that fails, end every worker: Stop
// returns, the threads are gone, and every COM object is released.
TEST_F(ParallelFilterTest, StopOrAFailedWriteInTheMiddleEndsEveryWorker) {
  const std::vector<std::int16_t>& pcm = Music20s();
  for (bool failWrite : {false, true}) {
    SCOPED_TRACE(failWrite ? "failed write" : "stop");
    auto source = ComPtr<harness::CPushSource>::Adopt(new harness::CPushSource());
    auto collect = ComPtr<harness::CCollectSink>::Adopt(new harness::CCollectSink());
    auto failing = ComPtr<CFailingSink>::Adopt(new CFailingSink());
    CBaseFilter* sink = failWrite ? static_cast<CBaseFilter*>(failing.Get()) : collect.Get();
    IPin* sinkIn = failWrite ? static_cast<IPin*>(&failing->In()) : &collect->In();
    ComPtr<IBaseFilter> filter = Create(13);
    ComPtr<IPin> in = harness::FindPin(filter.Get(), PINDIR_INPUT), out = harness::FindPin(filter.Get(), PINDIR_OUTPUT);
    const CMediaType pcmType = harness::PcmType(kChannels, kRate, 16);
    ASSERT_EQ(source->Out().Connect(in.Get(), &pcmType), S_OK);
    ASSERT_EQ(out->Connect(sinkIn, nullptr), S_OK);
    ASSERT_EQ(sink->Pause(), S_OK);
    ASSERT_EQ(filter->Pause(), S_OK);
    ASSERT_EQ(source->Pause(), S_OK);

    // The source's streaming thread: pushes the source over and over until refused.
    std::atomic<bool> delivered{false};
    std::atomic<HRESULT> refusal{S_OK};
    std::thread pusher([&] {
      for (int pass = 0; pass < 50; ++pass) {
        for (std::size_t at = 0; at < pcm.size() * 2; at += 8192) {
          const HRESULT hr = source->Push(Bytes(pcm) + at, std::min<std::size_t>(8192, pcm.size() * 2 - at));
          if (FAILED(hr)) {
            refusal = hr;
            return;
          }
          if (failWrite ? failing->received.load() > 0 : !collect->bytes.empty()) delivered = true;
        }
      }
    });
    if (!failWrite) {
      // Stop once the encode is under way in segments.
      while (!delivered.load() && refusal.load() == S_OK) std::this_thread::yield();
      EXPECT_GT(ThreadCount(), threads_ + 1) << "the workers run";
      filter->Stop();
    }
    pusher.join();
    EXPECT_TRUE(FAILED(refusal.load()));
    if (failWrite) {
      EXPECT_EQ(refusal.load(), E_FAIL) << "the failed write comes back upstream";
    }
    source->Stop();
    filter->Stop();
    sink->Stop();
    EXPECT_EQ(ThreadCountReaching(threads_), threads_) << "Stop joined the workers";
    harness::Unplug(&source->Out(), in.Get());
    harness::Unplug(out.Get(), sinkIn);
  }
}

}  // namespace
