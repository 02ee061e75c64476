// The built program under any QT_SCALE_FACTOR a user's environment may hold: it starts, paints
// its dialog and keeps running, offscreen and on a virtual X display, with a window of a size the
// window system can hold.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>

#include "process_runner.h"
#include "temp_dir.h"
#include "x_display.h"

namespace {

bool Have(const char* tool) { return RunShell(std::string("command -v ") + tool + " >/dev/null 2>&1").status == 0; }

std::string Environment(const std::string& factor) { return "QT_SCALE_FACTOR=" + ShellQuote(factor) + " "; }

// Starts the program on the X display, waits for its window and prints its size as key=value
// lines, then ends the program.
const char* const kScript = R"(
program=$1; dir=$2
QT_QPA_PLATFORM=xcb "$program" >"$dir/program.log" 2>&1 &
pid=$!
tries=0
until xwininfo -name Sonafex >"$dir/window.txt" 2>/dev/null; do
  tries=$((tries + 1))
  if [ $tries -gt 300 ] || ! kill -0 $pid 2>/dev/null; then echo found=0; kill $pid 2>/dev/null; exit 0; fi
  sleep 0.1
done
echo found=1
echo width=$(sed -n 's/.*Width: *//p' "$dir/window.txt")
echo height=$(sed -n 's/.*Height: *//p' "$dir/window.txt")
sleep 0.5  # its first paint
kill -0 $pid 2>/dev/null && echo running=1
kill $pid
wait $pid 2>/dev/null
)";

class ScaleFactorTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ScaleFactorTest, TheDialogPaintsAndKeepsRunningOffscreen) {
  // Painting the dialog is the first thing the program does; one that is still running after
  // three seconds has painted it, and the only way it ended is the limit's kill.
  const ProcessResult r =
      RunShell(Environment(GetParam()) + "QT_QPA_PLATFORM=offscreen exec " + ShellQuote(SONAFEX_PROGRAM), {.seconds = 3});
  EXPECT_TRUE(r.timedOut) << "status " << r.status << "\n" << r.err.substr(r.err.size() > 2000 ? r.err.size() - 2000 : 0);
}

TEST_P(ScaleFactorTest, TheWindowAppearsOnAnXDisplayWithinTheWindowSystemsLimits) {
  for (const char* tool : {"Xvfb", "xwininfo"})
    if (!Have(tool)) GTEST_SKIP() << tool << " is not installed";
  XDisplay x(800, 600);
  ASSERT_TRUE(x.ok()) << x.why();
  TempDir dir;
  const std::string script = dir.File("scale.sh");
  ASSERT_EQ(RunShell("printf '%s' " + ShellQuote(kScript) + " > " + ShellQuote(script)).status, 0);
  const ProcessResult r = RunShell(Environment(GetParam()) + "DISPLAY=" + x.name() + " sh " + ShellQuote(script) + " " +
                                       ShellQuote(SONAFEX_PROGRAM) + " " + ShellQuote(dir.path()),
                                   {.seconds = 120});
  std::map<std::string, std::string> v;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);)
    if (auto eq = line.find('='); eq != std::string::npos) v[line.substr(0, eq)] = line.substr(eq + 1);

  ASSERT_EQ(v["found"], "1") << r.out << RunShell("cat " + ShellQuote(dir.File("program.log"))).out;
  EXPECT_EQ(v["running"], "1");
  const int width = std::atoi(v["width"].c_str());
  const int height = std::atoi(v["height"].c_str());
  EXPECT_GT(width, 50);
  EXPECT_GT(height, 50);
  EXPECT_LE(width, 8192);
  EXPECT_LE(height, 8192);
}

// Factors Qt cannot paint at (none, negative, not a number), absurd ones, a tiny one and a
// usual one.
INSTANTIATE_TEST_SUITE_P(Factors, ScaleFactorTest,
                         ::testing::Values("0", "-1", "nan", "inf", "abc", "", "1000", "1e9", "0.0001", "2"));

}  // namespace
