// The splice of one segment's packets: the pre-roll's packets dropped, the segment's own kept,
// the ones after them kept only by the last segment, whatever batches the encoder gives them in.
#include <gtest/gtest.h>

#include <vector>

#include "codecs/segment_packets.h"

namespace {

// Packet k: (k % 3) + 1 bytes of the value k.
std::vector<BYTE> PacketBytes(long long k) { return std::vector<BYTE>(static_cast<std::size_t>(k % 3 + 1), BYTE(k)); }

struct Case {
  const char* name;
  long long dropped, kept, packets;
  int batch;  // packets per Take
  bool last;
  long long firstOut, endOut;  // the packets that go out, [firstOut, endOut)
  bool allKept;
};

TEST(SegmentPackets, KeepsTheSegmentsOwnPacketsAndTheTailOnlyWhenLast) {
  const Case cases[] = {
      {"first segment, no pre-roll", 0, 5, 6, 2, false, 0, 5, true},
      {"pre-roll of four, one of post-roll", 4, 3, 8, 3, false, 4, 7, true},
      {"the last keeps its tail", 4, 3, 10, 4, true, 4, 10, true},
      {"the last, shorter than a segment", 4, 3, 6, 1, true, 4, 6, false},
      {"not the last and short: not all kept", 4, 3, 6, 5, false, 4, 6, false},
      {"everything in one batch", 2, 2, 9, 9, false, 2, 4, true},
      {"only pre-roll", 3, 2, 3, 1, true, 0, 0, false},
      {"no packets", 1, 2, 0, 1, true, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SegmentPackets packets(c.dropped, c.kept);
    for (long long k = 0; k < c.packets;) {
      std::vector<BYTE> bytes;
      std::vector<std::size_t> ends;
      for (int b = 0; b < c.batch && k < c.packets; ++b, ++k) {
        const auto p = PacketBytes(k);
        bytes.insert(bytes.end(), p.begin(), p.end());
        ends.push_back(bytes.size());
      }
      packets.Take(bytes, ends);
    }
    EXPECT_EQ(packets.Packets(), c.packets);
    EXPECT_EQ(packets.HasAllKept(), c.allKept);
    std::vector<BYTE> expected;
    std::optional<std::size_t> expectedLastAt;
    for (long long k = c.firstOut; k < c.endOut; ++k) {
      expectedLastAt = expected.size();
      const auto p = PacketBytes(k);
      expected.insert(expected.end(), p.begin(), p.end());
    }
    std::optional<std::size_t> lastAt;
    EXPECT_EQ(packets.Finish(c.last, &lastAt), expected);
    EXPECT_EQ(lastAt, expectedLastAt);
  }
}

}  // namespace
