// QT_SCALE_FACTOR as Qt gets to see it: SaneScaleFactor over the values a user's environment
// may hold, and KeepScaleFactorSane's effect on the environment. The program under the two
// kinds of factor that broke it (one Qt cannot paint at, one whose window buffer cannot be
// allocated) runs as a process in tests/gui (scale_factor_probe.cpp), and under every factor of
// this table on an X display in tests/gui/launch_test.cpp.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <optional>
#include <string>

#include "qt/scale_factor.h"

namespace {

struct FactorRow {
  const char* value;  // the environment's value (null: unset)
  const char* seen;   // what Qt should see (null: nothing, Qt's default of 1)
};

class SaneScaleFactorTest : public ::testing::TestWithParam<FactorRow> {};

TEST_P(SaneScaleFactorTest, GivesWhatQtCanPaintAt) {
  const FactorRow row = GetParam();
  const std::optional<std::string> sane = SaneScaleFactor(row.value);
  if (row.seen == nullptr) {
    EXPECT_FALSE(sane.has_value()) << *sane;
  } else {
    ASSERT_TRUE(sane.has_value());
    EXPECT_EQ(*sane, row.seen);
  }
}

// Factors Qt cannot paint at (none, negative, not a number), absurd ones, a tiny one and usual
// ones, with what each becomes.
INSTANTIATE_TEST_SUITE_P(Factors, SaneScaleFactorTest,
                         ::testing::Values(FactorRow{"0", nullptr}, FactorRow{"-1", nullptr}, FactorRow{"nan", nullptr},
                                           FactorRow{"inf", nullptr}, FactorRow{"abc", nullptr}, FactorRow{"", nullptr},
                                           FactorRow{nullptr, nullptr}, FactorRow{"2x", nullptr}, FactorRow{"1000", "8"},
                                           FactorRow{"1e9", "8"}, FactorRow{"0.0001", "0.25"}, FactorRow{"2", "2"},
                                           FactorRow{" 1.5\t", "1.5"}, FactorRow{"0.25", "0.25"}, FactorRow{"8", "8"}),
                         [](const ::testing::TestParamInfo<FactorRow>& info) {
                           std::string name = "row" + std::to_string(info.index) + "_";
                           for (const char* p = info.param.value; p && *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

// The environment afterwards: unset for no usable factor, the range's end for an absurd one,
// untouched for a good one.
TEST(KeepScaleFactorSaneTest, MendsTheEnvironmentBeforeQtReadsIt) {
  const struct {
    const char* value;
    const char* after;  // null: unset
  } rows[] = {{"0", nullptr}, {"nan", nullptr}, {"1000", "8"}, {"0.0001", "0.25"}, {"2", "2"}, {nullptr, nullptr}};
  for (const auto& row : rows) {
    if (row.value)
      setenv("QT_SCALE_FACTOR", row.value, 1);
    else
      unsetenv("QT_SCALE_FACTOR");
    KeepScaleFactorSane();
    const char* after = std::getenv("QT_SCALE_FACTOR");
    if (row.after == nullptr)
      EXPECT_EQ(after, nullptr) << (row.value ? row.value : "unset");
    else
      EXPECT_STREQ(after, row.after) << row.value;
  }
  unsetenv("QT_SCALE_FACTOR");
}

}  // namespace
