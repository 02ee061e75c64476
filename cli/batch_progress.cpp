/*
 * Turns the progress titles and end statuses of a batch's jobs into one weighted percentage with a
 * time estimate, written to the stream it was given. Title and Ended store each job's fraction,
 * Fraction weighs them together, and Redraw shows the result in place. Full lines of text wipe an
 * open progress line first, so the two do not run into each other.
 */
#include "batch_progress.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <unistd.h>

namespace {
constexpr auto kRedrawEvery = std::chrono::milliseconds(200);
constexpr double kRunningAtMost = 0.99;  // a job is done only once it has ended
constexpr int kSecondsPerMinute = 60;
constexpr int kSecondsPerHour = 3600;
}  // namespace

std::string Clock(double seconds) {
  // Rounding comes before the split, so 59.6 gives "1:00"; a negative time counts as zero. For
  // 3723 the parts are 3723 / 3600 = 1, 3723 / 60 % 60 = 2 and 3723 % 60 = 3.
  const long s = std::max(0L, std::lround(seconds));
  char text[32];
  if (s >= kSecondsPerHour)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / kSecondsPerHour, s / kSecondsPerMinute % kSecondsPerMinute,
                  s % kSecondsPerMinute);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", s / kSecondsPerMinute, s % kSecondsPerMinute);
  return text;
}

BatchProgress::BatchProgress(std::FILE* out, std::vector<unsigned long long> weights, bool quiet)
    : out_(out),
      terminal_(::isatty(::fileno(out)) == 1),
      quiet_(quiet),
      weights_(std::move(weights)),
      done_(weights_.size(), 0.0),
      start_(std::chrono::steady_clock::now()) {
  // A source of no bytes (or one that is missing) still counts as one share.
  for (auto& w : weights_) w = std::max(w, 1ULL);
}

void BatchProgress::Title(std::size_t job, const std::string& title) {
  const std::size_t pct = title.find(" %");
  if (pct == std::string::npos || pct == 0 || job >= done_.size()) return;
  // "42 %" is stored as 0.42, while "100 %" is held at 0.99 until Ended sets 1.
  done_[job] = std::min(kRunningAtMost, std::atof(title.substr(0, pct).c_str()) / 100.0);
  Redraw(false);
}

void BatchProgress::Ended(std::size_t job, const std::string& source, const std::string& dest, const std::string& status,
                          const std::string& message) {
  if (job < done_.size()) done_[job] = 1.0;
  ++ended_;
  if (status == "failed") ++failed_;
  if (status == "skipped") ++skipped_;
  if (status == "failed") {
    Line("sonafex-cli: " + source + ": " + (message.empty() ? "failed" : message));
  } else if (!quiet_ && !terminal_) {
    Line(source + " -> " + dest + ": " + status);
  }
  // Forced, because the counts have changed and Line may have wiped the progress line.
  Redraw(true);
}

void BatchProgress::Line(const std::string& text) {
  ClearLine();
  std::fprintf(out_, "%s\n", text.c_str());
  std::fflush(out_);
}

void BatchProgress::Finish() {
  ClearLine();
  if (quiet_) return;
  std::fprintf(out_, "%zu of %zu files complete, %zu failed, %zu skipped, in %s\n", ended_ - failed_ - skipped_,
               weights_.size(), failed_, skipped_,
               Clock(std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count()).c_str());
  std::fflush(out_);
}

double BatchProgress::Fraction() const {
  double total = 0, done = 0;
  for (std::size_t i = 0; i < weights_.size(); ++i) {
    total += static_cast<double>(weights_[i]);
    // With weights 300 and 100 and only the first job half done, this gives 150 of 400, or 0.375.
    done += static_cast<double>(weights_[i]) * done_[i];
  }
  return total > 0 ? done / total : 0;
}

void BatchProgress::Redraw(bool force) {
  if (quiet_ || !terminal_) return;
  const auto now = std::chrono::steady_clock::now();
  if (!force && now - lastDraw_ < kRedrawEvery) return;
  lastDraw_ = now;
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  const double fraction = Fraction();
  // Assumes the rest goes at the pace so far: 30 seconds at 0.25 leaves 30 * 0.75 / 0.25 = 90,
  // "1:30". At zero there is no pace to divide by.
  const std::string left = fraction > 0 ? ", about " + Clock(elapsed * (1 - fraction) / fraction) + " left" : "";
  std::fprintf(out_, "\r%zu of %zu files, %d %%, %s elapsed%s\x1b[K", ended_, weights_.size(),
               static_cast<int>(fraction * 100), Clock(elapsed).c_str(), left.c_str());
  std::fflush(out_);
  lineOpen_ = true;
}

void BatchProgress::ClearLine() {
  if (!lineOpen_) return;
  std::fputs("\r\x1b[K", out_);
  lineOpen_ = false;
}
