/*
 * Runs queued jobs on a fixed set of threads and tracks which have finished. Submit appends to
 * jobs_ and finished_ together, Run takes jobs from the front and marks the matching slot, and
 * Done and Wait read that slot, with lock_ guarding the queues and counters. Until Start succeeds,
 * nothing takes the jobs.
 */
#include "codecs/decoder_farm.h"

#include "com/com_boundary.h"

bool DecoderFarm::Start() {
  const HRESULT hr = ComBoundary([&] {
    threads_.reserve(static_cast<std::size_t>(workers_));
    for (int w = 0; w < workers_; ++w) threads_.emplace_back([this, w] { (void)ComBoundary([&] { Run(w); }); });
  });
  if (FAILED(hr)) Stop();
  return SUCCEEDED(hr);
}

std::uint64_t DecoderFarm::Submit(Job job) {
  std::uint64_t ticket;
  {
    std::lock_guard lock(lock_);
    jobs_.push_back(std::move(job));
    try {
      finished_.push_back(false);
    } catch (...) {
      // Both queues must grow together, or Run would work out wrong tickets.
      jobs_.pop_back();
      throw;
    }
    ticket = submitted_++;
  }
  work_.notify_one();
  return ticket;
}

bool DecoderFarm::Done(std::uint64_t ticket) {
  std::lock_guard lock(lock_);
  return ticket < base_ || (ticket - base_ < finished_.size() && finished_[ticket - base_]);
}

void DecoderFarm::Wait(std::uint64_t ticket) {
  std::unique_lock lock(lock_);
  // Also returns once the farm is ending, as dropped jobs are never marked.
  done_.wait(lock, [&] { return ending_ || ticket < base_ || finished_[ticket - base_]; });
}

void DecoderFarm::Stop() {
  {
    std::lock_guard lock(lock_);
    ending_ = true;
    jobs_.clear();
  }
  work_.notify_all();
  done_.notify_all();
  for (std::jthread& t : threads_)
    if (t.joinable()) t.join();
  threads_.clear();
}

void DecoderFarm::Run(int worker) {
  for (;;) {
    Job job;
    std::uint64_t ticket;
    {
      std::unique_lock lock(lock_);
      work_.wait(lock, [&] { return ending_ || !jobs_.empty(); });
      if (ending_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
      // Jobs leave in order: with 5 submitted and 1 still queued, this is ticket 3.
      ticket = submitted_ - jobs_.size() - 1;
    }
    (void)ComBoundary([&] { job(worker); });  // a job reports its own failures in what it writes
    {
      std::lock_guard lock(lock_);
      finished_[ticket - base_] = true;
      // If 4 ends before 3, base_ stays at 3 until 3 ends, then moves to 5.
      while (!finished_.empty() && finished_.front()) {
        finished_.pop_front();
        ++base_;
      }
    }
    done_.notify_all();
  }
}
