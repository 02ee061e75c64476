// CWorkerPool: a fixed number of threads that run posted jobs in the order they were posted.
//
//   CWorkerPool pool;
//   hr = pool.Start(4);
//   pool.Post([&] { ... });   // a job must not throw
//   pool.Shutdown();          // drops the jobs not started, waits for the running ones, joins
//
// Start and Shutdown on one thread (the owner's); Post from any thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "com/hresult.h"

class CWorkerPool {
 public:
  CWorkerPool() = default;
  ~CWorkerPool() { Shutdown(); }
  CWorkerPool(const CWorkerPool&) = delete;
  CWorkerPool& operator=(const CWorkerPool&) = delete;

  // E_OUTOFMEMORY when the threads cannot be made (none are left running then).
  [[nodiscard]] HRESULT Start(int threads);
  // False when out of memory or shut down; the job is not run then.
  [[nodiscard]] bool Post(std::function<void()> job);
  void Shutdown();
  int Size() const { return static_cast<int>(threads_.size()); }

 private:
  void Run();

  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;  // under lock_
  bool stopping_ = false;                   // under lock_
  std::vector<std::thread> threads_;
};
