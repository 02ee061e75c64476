/*
 * Turns a source's size or stated duration into an expected output size, then sets the bytes
 * written against it as title text; nothing is kept between calls.
 */
#include "media/progress_estimate.h"

#include <climits>
#include <limits>

namespace {
constexpr ULONGLONG kMax = std::numeric_limits<ULONGLONG>::max();

int ClampToInt(ULONGLONG v) { return v > ULONGLONG(INT_MAX) ? INT_MAX : int(v); }
}  // namespace

ULONGLONG EstimateOutputSize(ULONGLONG sourceSize, DWORD avgBytesPerSec) {
  const ULONGLONG seconds = sourceSize / kSourceBytesPerSecond;
  // Dividing the limit tests for overflow before the product can wrap; the zero check protects
  // that division.
  if (avgBytesPerSec != 0 && seconds > kMax / avgBytesPerSec) return kMax;
  return seconds * avgBytesPerSec;
}

ULONGLONG EstimateOutputSizeFromDuration(LONGLONG duration, DWORD avgBytesPerSec) {
  if (duration <= 0) return 0;
  constexpr unsigned __int128 kUnitsPerSecond = 10000000;
  // Multiplying first keeps part seconds: 15000000 units at 16000 bytes a second give 24000, not
  // 16000.
  const unsigned __int128 bytes = static_cast<unsigned __int128>(duration) * avgBytesPerSec / kUnitsPerSecond;
  return bytes > kMax ? kMax : static_cast<ULONGLONG>(bytes);
}

CString ProgressTitle(ULONGLONG destSize, ULONGLONG estimate) {
  CString title;
  // A source under 176000 bytes without a stated duration lands here.
  if (estimate == 0) {
    title.Format("%d KB", ClampToInt(destSize / 1024));
    return title;
  }
  // 128-bit product: even a destination near 2^64 bytes cannot wrap the percentage.
  const unsigned __int128 percent = static_cast<unsigned __int128>(destSize) * 100 / estimate;
  title.Format("%d %%", percent > INT_MAX ? INT_MAX : int(percent));
  return title;
}
