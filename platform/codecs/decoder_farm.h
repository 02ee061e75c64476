// DecoderFarm: a few threads that run a decoder's jobs (a batch of packets each), every job on
// one thread, which passes its own index so that the job uses that thread's decoder. The
// caller numbers nothing: Submit gives each job a ticket in the order given, and Wait(ticket)
// returns once that job has run; what the job wrote is then the caller's to read.
//
//   DecoderFarm farm(3);
//   if (!farm.Start()) ...                       // E_OUTOFMEMORY
//   const std::uint64_t t = farm.Submit([&](int worker) { DecodeOn(contexts[worker], batch); });
//   farm.Wait(t);                                // the batch is decoded
//
// The destructor (or Stop) drops the jobs not begun and joins every thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class DecoderFarm {
 public:
  using Job = std::function<void(int worker)>;

  explicit DecoderFarm(int workers) : workers_(workers < 1 ? 1 : workers) {}
  ~DecoderFarm() { Stop(); }
  DecoderFarm(const DecoderFarm&) = delete;
  DecoderFarm& operator=(const DecoderFarm&) = delete;

  // Starts the threads; false when they cannot be had (then none runs).
  [[nodiscard]] bool Start();
  int Workers() const { return workers_; }
  // Queues a job (may throw std::bad_alloc, then nothing is queued); its ticket.
  std::uint64_t Submit(Job job);
  // Whether the job of this ticket has run; Wait waits until it has.
  bool Done(std::uint64_t ticket);
  void Wait(std::uint64_t ticket);
  void Stop();

 private:
  void Run(int worker);

  const int workers_;
  std::mutex lock_;
  std::condition_variable work_;  // a job queued, or the end
  std::condition_variable done_;  // a job ran
  std::deque<Job> jobs_;
  std::uint64_t submitted_ = 0;  // tickets given
  std::deque<bool> finished_;    // by ticket - base_: whether that job has run
  std::uint64_t base_ = 0;       // every ticket below it has run
  bool ending_ = false;
  std::vector<std::jthread> threads_;
};
