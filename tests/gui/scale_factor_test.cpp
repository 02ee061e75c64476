// The built program under any QT_SCALE_FACTOR a user's environment may hold: it starts, paints
// its dialog and keeps running offscreen (launch_test.cpp shows its window on an X display under
// the same factors).
#include <gtest/gtest.h>

#include "process_runner.h"

namespace {

std::string Environment(const std::string& factor) { return "QT_SCALE_FACTOR=" + ShellQuote(factor) + " "; }

class ScaleFactorTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ScaleFactorTest, TheDialogPaintsAndKeepsRunningOffscreen) {
  // Painting the dialog is the first thing the program does; one that is still running after
  // three seconds has painted it, and the only way it ended is the limit's kill.
  const ProcessResult r =
      RunShell(Environment(GetParam()) + "QT_QPA_PLATFORM=offscreen exec " + ShellQuote(SONAFEX_PROGRAM), {.seconds = 3});
  EXPECT_TRUE(r.timedOut) << "status " << r.status << "\n" << r.err.substr(r.err.size() > 2000 ? r.err.size() - 2000 : 0);
}

// Factors Qt cannot paint at (none, negative, not a number), absurd ones, a tiny one and a
// usual one.
INSTANTIATE_TEST_SUITE_P(Factors, ScaleFactorTest,
                         ::testing::Values("0", "-1", "nan", "inf", "abc", "", "1000", "1e9", "0.0001", "2"));

}  // namespace
