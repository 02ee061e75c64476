/*
 * Checks the scale factor's text as a number but hands back text, which then replaces, removes or
 * leaves the environment variable.
 */
#include "qt/scale_factor.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace {

// A quarter of the size is still legible; eight times fills a 4K screen with the main dialog.
constexpr double kSmallest = 0.25;
constexpr double kLargest = 8.0;
// These texts must name the same values as the two doubles above, since they are returned in place
// of them.
constexpr const char* kSmallestText = "0.25";
constexpr const char* kLargestText = "8";

std::string_view Trimmed(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<std::string> SaneScaleFactor(const char* value) {
  if (value == nullptr) return std::nullopt;
  const std::string_view text = Trimmed(value);
  double factor = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), factor);
  // Refuses trailing characters ("1.5x"), overflow ("1e999"), and "inf" or "nan", which from_chars
  // parses without an error.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(factor) || factor <= 0)
    return std::nullopt;
  if (factor < kSmallest) return kSmallestText;
  if (factor > kLargest) return kLargestText;
  return std::string(text);
}

void KeepScaleFactorSane() {
  const char* value = std::getenv("QT_SCALE_FACTOR");
  if (value == nullptr) return;
  // " 1.5 " comes back as "1.5" and is written; "1.5" compares equal and the environment is left
  // alone.
  const std::optional<std::string> sane = SaneScaleFactor(value);
  if (!sane)
    unsetenv("QT_SCALE_FACTOR");
  else if (*sane != value)
    setenv("QT_SCALE_FACTOR", sane->c_str(), 1);
}
