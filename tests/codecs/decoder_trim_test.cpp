// DecoderTrim: which decoded frames a stream keeps, from a table of packets, each with its
// times (or none) and the frames it decoded to. The rows are the cases the decode path met:
// priming stated or reported, a stated length, an end trim by stop times, times that restart
// (files joined) and times that stall.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "codecs/decoder_trim.h"

namespace {

struct Packet {
  std::optional<std::pair<long long, long long>> times;  // start, stop in frames
  long long frames;                                      // what it decoded to
};

struct Row {
  const char* name;
  DecoderTrim::Statement statement;
  long long raiseSkip;  // the decoder's own priming, reported with the first frame
  std::vector<Packet> packets;
  long long kept;     // frames out in the end
  long long maxHeld;  // the most ever held back
};

const Row kRows[] = {
    {"Untouched", {}, 0, {{{}, 1152}, {{}, 1152}}, 2304, 0},
    {"StatedPriming", {.skipStart = 1105}, 0, {{{}, 1152}, {{}, 1152}}, 1199, 0},
    {"PrimingOnceWhenBothSayIt",
     {.skipStart = 312, .timed = true},
     312,
     {{{{0, 960}}, 960}, {{{960, 1920}}, 960}},
     1608,
     0},
    {"DecoderPrimingLarger", {.skipStart = 100}, 300, {{{}, 1000}}, 700, 0},
    {"StatedLength", {.skipStart = 481, .length = 1000}, 0, {{{}, 1152}, {{}, 1152}}, 1000, 0},
    // The last packet ends 400 frames into its output: those go.
    {"EndTrimByStopTimes", {.timed = true}, 0, {{{{0, 1024}}, 1024}, {{{1024, 1648}}, 1024}}, 1648, 400},
    {"StatedPadding", {.skipEnd = 500}, 0, {{{}, 1024}, {{}, 1024}}, 1548, 500},
    // Two files of 1600 frames joined: the first one's trim (448) is cut at the join.
    {"RestartedTimes",
     {.timed = true},
     0,
     {{{{0, 1024}}, 1024}, {{{1024, 1600}}, 1024}, {{{0, 1024}}, 1024}, {{{1024, 1600}}, 1024}},
     3200,
     448},
    // Times collapsed to a thousandth: at most four packets held, and nothing cut at the end.
    {"StalledTimes",
     {.timed = true},
     0,
     {{{{0, 1}}, 960}, {{{1, 2}}, 960}, {{{2, 3}}, 960}, {{{3, 4}}, 960}, {{{4, 5}}, 960}, {{{5, 6}}, 960}},
     5760,
     3840},
    // Packets without times say nothing of the end.
    {"NoTimes", {.timed = true}, 0, {{{}, 4096}, {{}, 4096}}, 8192, 0},
};

class DecoderTrimTest : public ::testing::TestWithParam<Row> {};

TEST_P(DecoderTrimTest, KeepsTheFramesTheSourceSays) {
  const Row& row = GetParam();
  DecoderTrim trim(row.statement, 48000);
  long long inOutput = 0, out = 0, maxHeld = 0;
  bool first = true;
  for (const Packet& p : row.packets) {
    if (p.times) inOutput -= trim.OnPacketTimes(p.times->first, p.times->second, inOutput);
    if (first) trim.RaiseSkip(row.raiseSkip);
    first = false;
    const DecoderTrim::Kept k = trim.Keep(p.frames);
    EXPECT_EQ(k.dropFront + k.keep <= p.frames, true);
    inOutput += k.keep;
    trim.OnPacketDecoded(p.frames);
    const long long held = trim.Held(inOutput);
    maxHeld = std::max(maxHeld, held);
    out += inOutput - held;  // released downstream
    inOutput = held;
  }
  inOutput -= trim.Finish(inOutput);
  out += inOutput;
  EXPECT_EQ(out, row.kept);
  EXPECT_EQ(trim.Released(), row.kept);
  EXPECT_EQ(maxHeld, row.maxHeld);
}

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }
INSTANTIATE_TEST_SUITE_P(Rows, DecoderTrimTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

}  // namespace
