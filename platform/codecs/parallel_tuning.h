// The limits of the segment-parallel encode. The program leaves them at their defaults; tests
// and benchmark programs set them to get many joins, or a given number of workers.
//
//   SetParallelTuning({.maxWorkers = 4, .segmentMilliseconds = 500});
//
// An encode reads them once, when its filter starts streaming.
#pragma once

struct ParallelTuning {
  int maxWorkers = 0;                  // 0: one worker per core; 1: always serial
  int segmentMilliseconds = 0;         // 0: the codec's own (its table entry); whole frames
  int serialBelowMilliseconds = 8000;  // streams shorter than this are encoded serially, unless
                                       // their source says they are longer
  bool cheapCodecsToo = false;         // also cut the codecs that are serial by default
  int exactWorkers = 0;                // tests: exactly this many workers whatever the cores (0: the cores)
};

void SetParallelTuning(const ParallelTuning& tuning);
ParallelTuning CurrentParallelTuning();

// The workers an encode would use now: the cores the process may use (UsableCoreCount: its
// affinity mask and its cgroup's CPU quota), capped by maxWorkers, or exactWorkers where a test
// sets it, so that a test of the joins does not depend on the machine. 1 means serial.
int ParallelWorkerCount(const ParallelTuning& tuning);
