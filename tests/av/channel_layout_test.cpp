// The one channel-layout rule, as the decoders and the sample converter both take it: a mask
// that names one speaker per channel is kept; anything else falls back to an ordered layout of
// the count wherever libswresample can take one.
#include <gtest/gtest.h>

#include <cstdint>

#include "av/holders.h"
#include "av/layout.h"

namespace {

struct LayoutRow {
  int channels;
  std::uint64_t mask;
  AVChannelOrder order;
  std::uint64_t expectedMask;  // when order is native
};

class ChannelLayoutRule : public testing::TestWithParam<LayoutRow> {};

TEST_P(ChannelLayoutRule, GivesTheCountInTheExpectedOrder) {
  const LayoutRow& row = GetParam();
  av::ScopedLayout layout;
  ASSERT_EQ(av::ChannelLayout(row.channels, row.mask, &layout.layout), 0);
  EXPECT_EQ(layout.layout.nb_channels, row.channels);
  EXPECT_EQ(layout.layout.order, row.order);
  if (row.order == AV_CHANNEL_ORDER_NATIVE) {
    EXPECT_EQ(layout.layout.u.mask, row.expectedMask);
  }
}

constexpr std::uint64_t kFirst12 = (std::uint64_t{1} << 12) - 1;
constexpr std::uint64_t kFirst40 = (std::uint64_t{1} << 40) - 1;

INSTANTIATE_TEST_SUITE_P(
    Rows, ChannelLayoutRule,
    testing::Values(LayoutRow{1, 0, AV_CHANNEL_ORDER_NATIVE, AV_CH_LAYOUT_MONO},
                    LayoutRow{2, 0, AV_CHANNEL_ORDER_NATIVE, AV_CH_LAYOUT_STEREO},
                    // A mask that names the channels is kept, even in an unusual order.
                    LayoutRow{2, AV_CH_FRONT_LEFT | AV_CH_LOW_FREQUENCY, AV_CHANNEL_ORDER_NATIVE,
                              AV_CH_FRONT_LEFT | AV_CH_LOW_FREQUENCY},
                    LayoutRow{6, AV_CH_LAYOUT_5POINT1_BACK, AV_CHANNEL_ORDER_NATIVE, AV_CH_LAYOUT_5POINT1_BACK},
                    // A mask with more or fewer speakers than channels is not believed.
                    LayoutRow{2, AV_CH_LAYOUT_5POINT1, AV_CHANNEL_ORDER_NATIVE, AV_CH_LAYOUT_STEREO},
                    LayoutRow{6, AV_CH_LAYOUT_STEREO, AV_CHANNEL_ORDER_NATIVE, AV_CH_LAYOUT_5POINT1_BACK},
                    // No default for the count: the first speakers, in the mask's order.
                    LayoutRow{12, 0, AV_CHANNEL_ORDER_NATIVE, kFirst12},
                    LayoutRow{40, 0, AV_CHANNEL_ORDER_NATIVE, kFirst40},
                    // Past the mask's 64 bits: an unordered layout of the count.
                    LayoutRow{64, 0, AV_CHANNEL_ORDER_UNSPEC, 0}, LayoutRow{1024, 0, AV_CHANNEL_ORDER_UNSPEC, 0}));

TEST(ChannelLayoutRule, RefusesNoChannels) {
  av::ScopedLayout layout;
  EXPECT_LT(av::ChannelLayout(0, 0, &layout.layout), 0);
  EXPECT_LT(av::ChannelLayout(-1, AV_CH_LAYOUT_STEREO, &layout.layout), 0);
}

}  // namespace
