#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "media/progress_estimate.h"

namespace {

struct EstimateCase {
  ULONGLONG source;
  DWORD avg;
  ULONGLONG estimate;
};

void PrintTo(const EstimateCase& c, std::ostream* os) { *os << c.source << " bytes at " << c.avg << " B/s"; }

class EstimateTest : public ::testing::TestWithParam<EstimateCase> {};

TEST_P(EstimateTest, WholeSecondsTimesTheByteRate) {
  EXPECT_EQ(EstimateOutputSize(GetParam().source, GetParam().avg), GetParam().estimate);
}

// The source counts as 176000 bytes a second and the division comes first, dropping the part
// second: 1000000 / 176000 gives 5, and 5 * 16000 = 80000. Multiplying first would give 90909
// instead. In the last case the product is far past 64 bits, so the largest value is expected.
INSTANTIATE_TEST_SUITE_P(Estimates, EstimateTest,
                         ::testing::Values(EstimateCase{176000, 16000, 16000},    // exactly one second
                                           EstimateCase{175999, 16000, 0},        // not quite one
                                           EstimateCase{1760000, 16000, 160000},  // the worked example
                                           EstimateCase{1000000, 16000, 80000},   // 5.68 s counts as 5
                                           EstimateCase{1760000, 0, 0},           // no byte rate
                                           EstimateCase{0, 16000, 0},
                                           // 64-bit product: past 32 bits without wrapping.
                                           EstimateCase{176000ull * 100000, 0xFFFFFFFF, 100000ull * 0xFFFFFFFF},
                                           // Saturates rather than wraps.
                                           EstimateCase{std::numeric_limits<ULONGLONG>::max(), 0xFFFFFFFF,
                                                        std::numeric_limits<ULONGLONG>::max()}));

struct TitleCase {
  ULONGLONG dest;
  ULONGLONG estimate;
  const char* title;
};

void PrintTo(const TitleCase& c, std::ostream* os) { *os << c.dest << " of " << c.estimate; }

class ProgressTitleTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P(ProgressTitleTest, PercentOfTheEstimate) {
  EXPECT_STREQ(ProgressTitle(GetParam().dest, GetParam().estimate), GetParam().title);
}

// Percentages are cut, so 159999 of 160000 stays at 99 %, and they may pass 100 when the output
// outgrows its estimate. With a zero estimate the title turns to units of 1024 bytes: 204800 /
// 1024 = 200 KB. The last case expects the percentage to stop at 2147483647, the largest 32-bit
// signed value.
INSTANTIATE_TEST_SUITE_P(Titles, ProgressTitleTest,
                         ::testing::Values(TitleCase{80000, 160000, "50 %"}, TitleCase{0, 160000, "0 %"},
                                           TitleCase{240000, 160000, "150 %"}, TitleCase{159999, 160000, "99 %"},
                                           // Several hundred megabytes: dest * 100 is past 32 bits.
                                           TitleCase{700000000, 704000000, "99 %"},
                                           TitleCase{704000000, 704000000, "100 %"},
                                           // Nothing to divide by: what has been written, in KB.
                                           TitleCase{0, 0, "0 KB"}, TitleCase{204800, 0, "200 KB"},
                                           TitleCase{std::numeric_limits<ULONGLONG>::max(), 1, "2147483647 %"}));

}  // namespace

namespace {

TEST(EstimateFromDuration, TheDurationAtTheByteRate) {
  EXPECT_EQ(EstimateOutputSizeFromDuration(10000000, 16000), 16000u);                        // one second
  EXPECT_EQ(EstimateOutputSizeFromDuration(5000000, 16000), 8000u);                          // half of one
  EXPECT_EQ(EstimateOutputSizeFromDuration(0, 16000), 0u);                                   // nothing stated
  EXPECT_EQ(EstimateOutputSizeFromDuration(-1, 16000), 0u);                                  // nonsense
  EXPECT_EQ(EstimateOutputSizeFromDuration(36000000000, 0xFFFFFFFF), 3600ull * 0xFFFFFFFF);  // an hour, past 32 bits
  EXPECT_EQ(EstimateOutputSizeFromDuration(std::numeric_limits<LONGLONG>::max(), 0xFFFFFFFF),
            std::numeric_limits<ULONGLONG>::max());  // saturates
}

// CD audio (44.1 kHz, 16 bits, stereo: 176400 bytes a second) in a WAV file with a 44-byte
// header: the old formula, which counts 176000 source bytes as a second, and the duration agree
// within 0.3 % for every length in whole seconds, and for any length past 334 s, where the old
// formula's cut to whole seconds is less than 0.3 % of it.
TEST(EstimateFromDuration, AgreesWithTheFormulaOnCdAudio) {
  constexpr DWORD kAvg = 176400;  // the same format out: the estimate is the data's size
  auto agree = [](double seconds) {
    const ULONGLONG size = 44 + static_cast<ULONGLONG>(seconds * kAvg);
    const double formula = static_cast<double>(EstimateOutputSize(size, kAvg));
    const double stated = static_cast<double>(EstimateOutputSizeFromDuration(static_cast<LONGLONG>(seconds * 1e7), kAvg));
    return std::abs(formula - stated) <= 0.003 * stated;
  };
  for (int s = 1; s <= 4 * 3600; ++s) EXPECT_TRUE(agree(s)) << s << " s";
  for (double s = 334.0; s < 4 * 3600; s += 0.37) EXPECT_TRUE(agree(s)) << s << " s";
}

}  // namespace
