/*
 * Runs jobs from one shared queue on a fixed set of threads: Post adds at the back and wakes one
 * thread, Run takes from the front. Shutdown sets stopping_ under the lock that the waiting
 * threads check it with, so none misses the wake-up and the joins can finish.
 */
#include "codecs/worker_pool.h"

#include <system_error>

HRESULT CWorkerPool::Start(int threads) {
  Shutdown();
  {
    std::lock_guard lock(lock_);
    stopping_ = false;
  }
  try {
    threads_.reserve(static_cast<std::size_t>(threads));
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Run(); });
  } catch (const std::exception&) {  // std::system_error or std::bad_alloc
    // Joins the threads made before the failure; destroying a joinable std::thread would terminate
    // the process.
    Shutdown();
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

bool CWorkerPool::Post(std::function<void()> job) {
  try {
    std::lock_guard lock(lock_);
    if (stopping_) return false;
    jobs_.push_back(std::move(job));
  } catch (const std::bad_alloc&) {
    return false;
  }
  wake_.notify_one();
  return true;
}

void CWorkerPool::Shutdown() {
  {
    std::lock_guard lock(lock_);
    stopping_ = true;
    jobs_.clear();
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
  threads_.clear();
}

void CWorkerPool::Run() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(lock_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Called with the lock released, so jobs can overlap and a job may itself Post.
    job();
  }
}
