// The built program started as a user starts it, on a virtual X display (Xvfb): its window
// "Sonafex" appears with the main dialog's proportions and can be photographed; under a window
// manager, an encode driven by keystrokes shows its progress in the framed window's title bar.
//
// Set SONAFEX_SCREENSHOT_OUT to a file name to keep that picture of the encode (the README's).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include "full_match.h"
#include "process_runner.h"
#include "temp_dir.h"
#include "x_display.h"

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

// Runs the shell script on a virtual 800 x 600 screen with the program and the test's folder as
// its arguments, after the environment's assignments ("NAME=value ..."); the "key=value" lines
// that it printed, and all of its output under "output".
std::map<std::string, std::string> RunOnDisplay(const char* script, const TempDir& dir,
                                                const std::string& environment = "") {
  const std::string file = dir.File("display.sh");
  std::map<std::string, std::string> v;
  if (RunShell("printf '%s' " + ShellQuote(script) + " > " + ShellQuote(file)).status != 0) return v;
  const XDisplay x(800, 600);
  if (!x.ok()) {
    v["output"] = x.why();
    return v;
  }
  const ProcessResult r = RunShell(environment + " DISPLAY=" + x.name() + " sh " + ShellQuote(file) + " " +
                                   ShellQuote(SONAFEX_PROGRAM) + " " + ShellQuote(dir.path()));
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);)
    if (auto eq = line.find('='); eq != std::string::npos) v[line.substr(0, eq)] = line.substr(eq + 1);
  v["output"] = r.out + r.err;
  return v;
}

TEST(LaunchTest, TheProgramShowsItsWindowOnAnXDisplay) {
  for (const char* tool : {"Xvfb", "xwininfo", "import", "identify", "convert"})
    if (!Have(tool)) GTEST_SKIP() << tool << " is not installed";
  TempDir dir;
  std::map<std::string, std::string> v = RunOnDisplay(kScript, dir);

  ASSERT_EQ(v["found"], "1") << v["output"] << RunShell("cat " + ShellQuote(dir.File("program.log"))).out;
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
}

// Under any QT_SCALE_FACTOR the environment may hold, also one Qt cannot paint at, the window
// appears, keeps running and stays within what the window system can hold.
class ScaleFactorLaunch : public ::testing::TestWithParam<const char*> {};

TEST_P(ScaleFactorLaunch, TheWindowAppearsWithinTheWindowSystemsLimits) {
  for (const char* tool : {"Xvfb", "xwininfo", "import"})
    if (!Have(tool)) GTEST_SKIP() << tool << " is not installed";
  TempDir dir;
  std::map<std::string, std::string> v = RunOnDisplay(kScript, dir, "QT_SCALE_FACTOR=" + ShellQuote(GetParam()));

  ASSERT_EQ(v["found"], "1") << v["output"] << RunShell("cat " + ShellQuote(dir.File("program.log"))).out;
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
INSTANTIATE_TEST_SUITE_P(Factors, ScaleFactorLaunch,
                         ::testing::Values("0", "-1", "nan", "inf", "abc", "", "1000", "1e9", "0.0001", "2"));

// Under the openbox window manager, types a source and a destination name into the program's
// boxes, picks LAME's 128 kbps stereo format by typing the list items' first letters, presses
// Alt+E and photographs the screen once the title reads a percentage ("NN %"); the title is read
// again right after the picture. Then it waits for "Complete" and crops both pictures, before
// the encode and during it, to the window's frame. The program runs in the test's folder, so
// the boxes show bare names. Prints "key=value" lines.
const char* const kEncodeScript = R"sh(
program=$1; dir=$2
cd "$dir" || exit 1
export HOME="$dir" XDG_CONFIG_HOME="$dir/config" XDG_CACHE_HOME="$dir/cache"
openbox >"$dir/wm.log" 2>&1 &
wm=$!
tries=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
  tries=$((tries + 1))
  if [ $tries -gt 300 ]; then echo wm=0; kill $wm 2>/dev/null; exit 0; fi
  sleep 0.1
done
echo wm=1
QT_QPA_PLATFORM=xcb "$program" >"$dir/program.log" 2>&1 &
pid=$!
finish() { kill $pid 2>/dev/null; wait $pid 2>/dev/null; kill $wm 2>/dev/null; wait $wm 2>/dev/null; exit 0; }
tries=0
until id=$(xdotool search --onlyvisible --name '^Sonafex$' 2>/dev/null | head -n 1) && [ -n "$id" ]; do
  tries=$((tries + 1))
  if [ $tries -gt 600 ] || ! kill -0 $pid 2>/dev/null; then echo found=0; finish; fi
  sleep 0.1
done
echo found=1
title() { xprop -id "$id" -notype _NET_WM_NAME | sed -n 's/^_NET_WM_NAME = "\(.*\)"$/\1/p'; }
percentage() { title | grep -q '^[0-9][0-9]* %$'; }
timeout 20 xdotool windowactivate --sync "$id"
xdotool type --delay 2 recording.wav; xdotool key Tab Tab
xdotool type --delay 2 recording.mp3; xdotool key Tab Tab
xdotool type --delay 2 'MPEG Layer-3 (LAME)'; xdotool key Tab
xdotool type --delay 2 'Stereo - 44 kHz - 128'
sleep 0.5  # let the window paint the selections
import -window root "$dir/before.png"
xdotool key alt+e
tries=0
until percentage; do
  tries=$((tries + 1))
  if [ $tries -gt 1200 ] || [ "$(title)" = Complete ]; then echo caught=0 last="$(title)"; finish; fi
  sleep 0.05
done
echo caught=1
echo title_before="$(title)"
import -window root "$dir/during.png" && echo shot=1
echo title_after="$(title)"
tries=0
until [ "$(title)" = Complete ]; do
  tries=$((tries + 1))
  if [ $tries -gt 900 ]; then echo completed=0; finish; fi
  sleep 0.1
done
echo completed=1
x=$(xwininfo -id "$id" | sed -n 's/.*Absolute upper-left X: *//p')
y=$(xwininfo -id "$id" | sed -n 's/.*Absolute upper-left Y: *//p')
w=$(xwininfo -id "$id" | sed -n 's/.*Width: *//p')
h=$(xwininfo -id "$id" | sed -n 's/.*Height: *//p')
set -- $(xprop -id "$id" -notype _NET_FRAME_EXTENTS | sed -n 's/^_NET_FRAME_EXTENTS = //p' | tr -d ,)
echo client=${w}x$h; echo frame=$1,$2,$3,$4
frame=$((w + $1 + $2))x$((h + $3 + $4))+$((x - $1))+$((y - $3))
convert "$dir/before.png" -crop "$frame" +repage -strip "$dir/before_framed.png" &&
  convert "$dir/during.png" -crop "$frame" +repage -strip "$dir/during_framed.png" && echo cropped=1
finish
)sh";

// The first rows of the picture, as a picture of its own (the frame's title bar).
std::string TopRows(const std::string& picture, int rows, const std::string& out) {
  RunShell("convert " + ShellQuote(picture) + " -crop x" + std::to_string(rows) + "+0+0 +repage " + ShellQuote(out));
  return out;
}

TEST(LaunchTest, AnEncodeShowsItsPercentageInTheWindowManagersTitleBar) {
  for (const char* tool :
       {"Xvfb", "openbox", "xdotool", "xprop", "xwininfo", "import", "identify", "convert", "compare", "sox", "ffprobe"})
    if (!Have(tool)) GTEST_SKIP() << tool << " is not installed";
  TempDir dir;
  // Five minutes of stereo CD audio: LAME takes seconds for it, so a progress pass comes first.
  ASSERT_TRUE(RunTool("sox -n -r 44100 -c 2 -b 16 " + ShellQuote(dir.File("ten.wav")) +
                      " synth 10 sine 440 sine 1000 && sox " + ShellQuote(dir.File("ten.wav")) + " " +
                      ShellQuote(dir.File("recording.wav")) + " repeat 29"));
  std::map<std::string, std::string> v = RunOnDisplay(kEncodeScript, dir);
  const std::string log = v["output"] + RunShell("cat " + ShellQuote(dir.File("program.log"))).out;

  ASSERT_EQ(v["wm"], "1") << log;
  ASSERT_EQ(v["found"], "1") << log;
  ASSERT_EQ(v["caught"], "1") << log;
  ASSERT_EQ(v["shot"], "1") << log;
  // The title read a percentage before the picture and still did after it.
  EXPECT_TRUE(FullMatch(v["title_before"], "[0-9]+ %")) << v["title_before"];
  EXPECT_TRUE(FullMatch(v["title_after"], "[0-9]+ %")) << v["title_after"];
  ASSERT_EQ(v["completed"], "1") << log;
  ASSERT_EQ(v["cropped"], "1") << log;

  // The picture is the framed window: the client and the frame's edges, a title bar on top.
  int width = 0, height = 0, left = 0, right = 0, top = 0, bottom = 0;
  ASSERT_EQ(std::sscanf(v["client"].c_str(), "%dx%d", &width, &height), 2) << log;
  ASSERT_EQ(std::sscanf(v["frame"].c_str(), "%d,%d,%d,%d", &left, &right, &top, &bottom), 4) << log;
  EXPECT_GT(top, 10);
  const std::string during = dir.File("during_framed.png");
  EXPECT_EQ(RunShell("identify -format '%w %h' " + ShellQuote(during)).out,
            std::to_string(width + left + right) + " " + std::to_string(height + top + bottom));

  // The title bar shows the title: it changed from "Sonafex" to the percentage.
  const std::string before = TopRows(dir.File("before_framed.png"), top, dir.File("before_bar.png"));
  const std::string bar = TopRows(during, top, dir.File("during_bar.png"));
  const ProcessResult changed = RunShell("compare -metric AE " + ShellQuote(before) + " " + ShellQuote(bar) + " null:");
  EXPECT_GT(std::atof(changed.err.c_str()), 0) << changed.err;

  // The encode wrote the whole source as MP3.
  const std::string probe = RunShell("ffprobe -v error -show_entries stream=codec_name:format=duration -of csv=p=0 " +
                                     ShellQuote(dir.File("recording.mp3")))
                                .out;
  EXPECT_EQ(probe.substr(0, probe.find('\n')), "mp3") << probe;
  EXPECT_NEAR(std::atof(probe.substr(probe.find('\n') + 1).c_str()), 300.0, 1.0) << probe;

  if (const char* keep = std::getenv("SONAFEX_SCREENSHOT_OUT")) {
    EXPECT_EQ(RunShell("cp " + ShellQuote(during) + " " + ShellQuote(keep)).status, 0);
  }
}

}  // namespace
