// StreamThread: the one worker thread of a source, a std::jthread. Start runs the body; Stop
// asks it to end and joins it. The body polls StopRequested() between samples.
//
//   StreamThread thread;
//   if (!thread.Start([this] { Stream(); })) return E_OUTOFMEMORY;
//   ... thread.Stop();   // from any thread but the body's
#pragma once

#include <functional>
#include <stop_token>
#include <thread>

class StreamThread {
 public:
  StreamThread() = default;
  ~StreamThread();  // joins
  StreamThread(const StreamThread&) = delete;
  StreamThread& operator=(const StreamThread&) = delete;

  // False when a thread is already running or cannot be started.
  [[nodiscard]] bool Start(std::function<void()> body);
  // Sets the stop request and joins; harmless when nothing runs. Not from the thread itself.
  void Stop();
  // The body's thread (or, once joined, any thread): whether Stop was asked.
  bool StopRequested() const { return stop_.stop_requested(); }
  bool Running() const { return thread_.joinable(); }

 private:
  // The stop state of the current (or last) run. Its own, not the jthread's, so that it exists
  // before the body starts and StopRequested never races with Start's move of the thread.
  std::stop_source stop_;
  std::jthread thread_;
};
