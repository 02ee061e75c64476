// A batch's plan: every SOURCE (a folder stands for the audio files in it, and below it with
// -R) with its destination DIR/<name without extension>.wav, checked as a whole before any
// job starts.
//
//   BatchPlan plan;
//   if (!PlanBatch(cmd, &plan, &error)) ...   // a clash: nothing may start
#pragma once

#include <string>
#include <vector>

#include "command_line.h"

struct PlannedJob {
  std::string source;
  std::string dest;
  unsigned long long sourceBytes = 0;  // the progress line's weight
};

struct BatchPlan {
  std::vector<PlannedJob> jobs;
};

// False with *error when two sources would write one destination, when a destination is one
// of the sources (or a source is reached twice), or when a folder cannot be read.
bool PlanBatch(const CommandLine& cmd, BatchPlan* plan, std::string* error);
