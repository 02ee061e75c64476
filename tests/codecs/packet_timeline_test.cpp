// PacketTimeline: the end of a stream's packets on one continuous time line, at 48 kHz.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "codecs/packet_timeline.h"

namespace {

struct Row {
  const char* name;
  std::vector<std::pair<long long, long long>> packets;  // start, stop in frames
  long long end;
  std::vector<bool> breaks;  // Breaks(start) before each packet
};

const Row kRows[] = {
    {"None", {}, -1, {}},
    {"Continuous", {{0, 960}, {960, 1920}, {1920, 2500}}, 2500, {false, false, false}},
    {"PrimingBeforeZero", {{-312, 648}, {648, 1608}}, 1608, {false, false}},
    // A second file joined on starts again at 0 (or before it): it continues the first.
    {"RestartAtZero", {{0, 960}, {960, 1800}, {0, 960}, {960, 1920}}, 3720, {false, false, true, false}},
    {"RestartBeforeZero", {{0, 960}, {-312, 648}}, 1920, {false, true}},
    // Jitter of a few frames is no restart.
    {"SmallStepBack", {{0, 960}, {955, 1915}}, 1915, {false, false}},
    // A jump far ahead continues where the last packet stopped.
    {"GapOfMinutes", {{0, 960}, {48000 * 300, 48000 * 300 + 960}}, 1920, {false, true}},
    // A packet that is padding throughout (its stop is its start) still ends the stream there.
    {"EmptyLastPacket", {{0, 960}, {960, 960}}, 960, {false, false}},
    // Times that stall: the end stays where they say, whatever the audio's length.
    {"Stalled", {{0, 1}, {1, 2}, {2, 3}}, 3, {false, false, false}},
};

class PacketTimelineTest : public ::testing::TestWithParam<Row> {};

TEST_P(PacketTimelineTest, EndsWhereTheContinuousTimesSay) {
  const Row& row = GetParam();
  PacketTimeline t(48000);
  for (std::size_t i = 0; i < row.packets.size(); ++i) {
    EXPECT_EQ(t.Breaks(row.packets[i].first), row.breaks[i]) << "packet " << i;
    t.Add(row.packets[i].first, row.packets[i].second);
  }
  EXPECT_EQ(t.End(), row.end);
}

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }
INSTANTIATE_TEST_SUITE_P(Rows, PacketTimelineTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

}  // namespace
