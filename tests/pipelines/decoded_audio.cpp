/*
 * Runs ffmpeg to turn a file into raw PCM and reads the scratch file back, then rates one decode
 * against another by trying each lag in a range and keeping the best ratio. Both functions treat
 * two consecutive samples as one frame. They share no state.
 */
#include "riff_chunks.h"
#include "decoded_audio.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "process_runner.h"

namespace {}  // namespace

std::vector<std::int16_t> DecodeStereo(const std::string& path, const std::string& raw, int rate) {
  const ProcessResult r = RunProcess({"ffmpeg", "-v", "error", "-y", "-i", path, "-ar", std::to_string(rate), "-ac", "2",
                                      "-f", "s16le", "-acodec", "pcm_s16le", raw});
  if (r.status != 0) return {};
  const std::vector<std::uint8_t> b = ReadFileBytes(raw);
  std::vector<std::int16_t> s(b.size() / 2);
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::int16_t>(b[2 * i] | (b[2 * i + 1] << 8));
  return s;
}

double AlignedSnrDb(const std::vector<std::int16_t>& ours, const std::vector<std::int16_t>& ref, long maxLag) {
  const long a = static_cast<long>(ours.size() / 2), r = static_cast<long>(ref.size() / 2);
  constexpr long kEdge = 2048;
  double best = -1e9;
  for (long lag = -maxLag; lag <= maxLag; ++lag) {
    // Keeps both i and i + lag at least kEdge frames inside their signals: at lag -100, from is
    // 2148, which reads ref at 2048.
    const long from = std::max(kEdge, -lag + kEdge), to = std::min(a - kEdge, r - lag - kEdge);
    if (to - from < 4096) continue;
    double signal = 0, noise = 0;
    for (long i = from; i < to; i += 3) {  // every third frame: plenty for a tone
      for (int c = 0; c < 2; ++c) {
        const double x = ref[static_cast<std::size_t>(2 * (i + lag) + c)], y = ours[static_cast<std::size_t>(2 * i + c)];
        signal += x * x;
        noise += (x - y) * (x - y);
      }
    }
    if (signal <= 0) continue;
    // Identical samples have no noise to divide by, so they score 200.
    best = std::max(best, noise <= 0 ? 200.0 : 10 * std::log10(signal / noise));
  }
  return best;
}
