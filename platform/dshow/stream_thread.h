// CStreamThread: the one worker thread of a source pin. Start runs the body; Stop asks it to end
// and joins it. The body polls StopRequested() between samples.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

class CStreamThread {
 public:
  CStreamThread() = default;
  ~CStreamThread();  // joins
  CStreamThread(const CStreamThread&) = delete;
  CStreamThread& operator=(const CStreamThread&) = delete;

  // False when a thread is already running or cannot be started.
  [[nodiscard]] bool Start(std::function<void()> body);
  // Sets the stop request and joins; harmless when nothing runs. Not from the thread itself.
  void Stop();
  bool StopRequested() const { return stop_.load(std::memory_order_acquire); }
  bool Running() const { return thread_.joinable(); }

 private:
  std::thread thread_;
  std::atomic<bool> stop_{false};
};
