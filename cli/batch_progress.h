// What a batch shows on standard error while it runs. On a terminal: one line for the whole
// batch, rewritten in place (files done of the total, the percentage of the sources' bytes,
// the time elapsed and an estimate of what remains), and one line per failure above it. To a
// pipe: one plain line per source as it ends. Quiet: the failures only.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

class BatchProgress {
 public:
  // weights: each source's share of the whole (its size); quiet: failures only.
  BatchProgress(std::FILE* out, std::vector<unsigned long long> weights, bool quiet);

  // Job i's progress title ("42 %"); other titles change nothing.
  void Title(std::size_t job, const std::string& title);
  // Job i ended: "complete", "skipped" or "failed" (with its message).
  void Ended(std::size_t job, const std::string& source, const std::string& dest, const std::string& status,
             const std::string& message);
  // A line of its own (a warning), above the progress line.
  void Line(const std::string& text);
  // The last line: how many of each.
  void Finish();

 private:
  void Redraw(bool force);
  void ClearLine();
  double Fraction() const;

  std::FILE* out_;
  bool terminal_;
  bool quiet_;
  std::vector<unsigned long long> weights_;
  std::vector<double> done_;  // each job's fraction, 0 to 1
  std::size_t ended_ = 0, failed_ = 0, skipped_ = 0;
  bool lineOpen_ = false;
  std::chrono::steady_clock::time_point start_, lastDraw_;
};

// "1:05" for 65 seconds; "1:02:03" from an hour.
std::string Clock(double seconds);
