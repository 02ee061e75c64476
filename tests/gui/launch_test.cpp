// The built program started as a user starts it, on a virtual X display (Xvfb): its window
// "Sonafex" appears with the main dialog's proportions and can be photographed.
//
// Set SONAFEX_SCREENSHOT_OUT to a file name to keep the picture of the window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>

#include "process_runner.h"
#include "temp_dir.h"

namespace {

bool Have(const char* tool) { return RunShell(std::string("command -v ") + tool + " >/dev/null 2>&1").status == 0; }

// Starts the program under Qt's X11 platform, waits for its window, photographs the window and
// the whole screen, then ends the program. Prints "key=value" lines.
const char* const kScript = R"(
program=$1; dir=$2
QT_QPA_PLATFORM=xcb "$program" >"$dir/program.log" 2>&1 &
pid=$!
tries=0
until xwininfo -name Sonafex >"$dir/window.txt" 2>/dev/null; do
  tries=$((tries + 1))
  if [ $tries -gt 600 ] || ! kill -0 $pid 2>/dev/null; then echo found=0; kill $pid 2>/dev/null; exit 0; fi
  sleep 0.1
done
echo found=1
id=$(sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p' "$dir/window.txt")
echo width=$(sed -n 's/.*Width: *//p' "$dir/window.txt")
echo height=$(sed -n 's/.*Height: *//p' "$dir/window.txt")
sleep 0.5  # let the window finish its first paint
import -window "$id" "$dir/window.png" && echo window_shot=1
import -window root "$dir/screen.png" && echo screen_shot=1
kill -0 $pid 2>/dev/null && echo running=1
kill $pid
wait $pid 2>/dev/null
echo ended=1
)";

TEST(LaunchTest, TheProgramShowsItsWindowOnAnXDisplay) {
  for (const char* tool : {"xvfb-run", "xwininfo", "import", "identify", "convert"})
    if (!Have(tool)) GTEST_SKIP() << tool << " is not installed";
  TempDir dir;
  const std::string script = dir.File("launch.sh");
  ASSERT_EQ(RunShell("printf '%s' " + ShellQuote(kScript) + " > " + ShellQuote(script)).status, 0);
  const ProcessResult r = RunShell("xvfb-run -a -s '-screen 0 800x600x24' sh " + ShellQuote(script) + " " +
                                     ShellQuote(SONAFEX_PROGRAM) + " " + ShellQuote(dir.path()));
  std::map<std::string, std::string> v;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);)
    if (auto eq = line.find('='); eq != std::string::npos) v[line.substr(0, eq)] = line.substr(eq + 1);

  ASSERT_EQ(v["found"], "1") << r.out << RunShell("cat " + ShellQuote(dir.File("program.log"))).out;
  EXPECT_EQ(v["running"], "1");
  EXPECT_EQ(v["ended"], "1");
  ASSERT_EQ(v["window_shot"], "1");
  EXPECT_EQ(v["screen_shot"], "1");

  // 320 x 254 dialog units: wider than high, by about a third with the usual fonts.
  const int width = std::atoi(v["width"].c_str());
  const int height = std::atoi(v["height"].c_str());
  ASSERT_GT(height, 0);
  const double ratio = static_cast<double>(width) / height;
  EXPECT_GT(ratio, 1.1);
  EXPECT_LT(ratio, 1.6);

  // The picture has the window's size and shows something (not one flat colour).
  const std::string shot = dir.File("window.png");
  EXPECT_EQ(RunShell("identify -format '%w %h' " + ShellQuote(shot)).out,
            std::to_string(width) + " " + std::to_string(height));
  const double deviation =
      std::atof(RunShell("convert " + ShellQuote(shot) + " -format '%[fx:standard_deviation]' info:").out.c_str());
  EXPECT_GT(deviation, 0.01);

  if (const char* keep = std::getenv("SONAFEX_SCREENSHOT_OUT")) {
    EXPECT_EQ(RunShell("cp " + ShellQuote(shot) + " " + ShellQuote(keep)).status, 0);
  }
}

}  // namespace
