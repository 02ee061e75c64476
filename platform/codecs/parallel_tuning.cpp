#include "codecs/parallel_tuning.h"

#include <algorithm>
#include <mutex>

#include "codecs/usable_cores.h"

namespace {

// Process-wide on purpose: a test hook, like a debugger setting, not state of any encode.
std::mutex g_tuningLock;
ParallelTuning g_tuning;

}  // namespace

void SetParallelTuning(const ParallelTuning& tuning) {
  std::lock_guard lock(g_tuningLock);
  g_tuning = tuning;
}

ParallelTuning CurrentParallelTuning() {
  std::lock_guard lock(g_tuningLock);
  return g_tuning;
}

int ParallelWorkerCount(const ParallelTuning& tuning) {
  if (tuning.exactWorkers > 0) return tuning.exactWorkers;
  const int cores = UsableCoreCount();
  return tuning.maxWorkers > 0 ? std::min(cores, tuning.maxWorkers) : cores;
}
