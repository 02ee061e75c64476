/*
 * Table-driven checks of FormatLabel: each case passes a channel count, a sample rate and a byte
 * rate, and the returned text has to match the label exactly.
 */
#include <gtest/gtest.h>

#include "media/format_label.h"

namespace {

struct LabelCase {
  WORD channels;
  DWORD rate;
  DWORD avg;
  const char* label;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in LabelCase's namespace.
void PrintTo(const LabelCase& c, std::ostream* os) {
  *os << c.channels << " channels " << c.rate << " Hz " << c.avg << " B/s";
}

class FormatLabelTest : public ::testing::TestWithParam<LabelCase> {};

TEST_P(FormatLabelTest, MatchesTheDialogsLabel) {
  const LabelCase& c = GetParam();
  EXPECT_STREQ(FormatLabel(c.channels, c.rate, c.avg), c.label);
}

// Both figures are cut, not rounded: 1499 B/s * 8 = 11992 bits, so 11 kbps, and 999 Hz gives 0
// kHz. 0x20000000 * 8 is exactly 2^32 and wraps to 0, while 0xFFFFFFFF * 8 wraps to 4294967288,
// hence 4294967 kbps.
INSTANTIATE_TEST_SUITE_P(Labels, FormatLabelTest,
                         ::testing::Values(LabelCase{2, 44100, 16000, "Stereo - 44 kHz - 128 kbps"},
                                           LabelCase{1, 22050, 2000, "Mono - 22 kHz - 16 kbps"},
                                           LabelCase{6, 48000, 24000, "Stereo - 48 kHz - 192 kbps"},
                                           LabelCase{0, 8000, 1499, "Mono - 8 kHz - 11 kbps"},
                                           LabelCase{1, 11025, 999, "Mono - 11 kHz - 7 kbps"},
                                           LabelCase{2, 999, 124, "Stereo - 0 kHz - 0 kbps"},
                                           // No media type: all bits set; the product wraps in 32 bits.
                                           LabelCase{0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
                                                     "Stereo - 4294967 kHz - 4294967 kbps"},
                                           LabelCase{1, 8000, 0x20000000, "Mono - 8 kHz - 0 kbps"}));

}  // namespace
