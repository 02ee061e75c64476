// GraphEvents: the filter graph's event queue and its idea of when a run has ended.
//
// Filters post from any thread (IMediaEventSink::Notify); the application waits on its own.
// The layer's notices (EC_USER and up, such as EC_SFX_SOURCE_SHORT) take their place on the
// queue like every event: a program reads them through its own graph's IMediaEvent.
// The queue has its own mutex and condition variable and calls nothing while holding them, so
// a streaming thread can always post, also while the graph is being stopped.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>

#include "dshow/strmif.h"

class GraphEvents {
 public:
  // A run starts: the terminal state is cleared, and completion is due once `renderers`
  // renderers have each posted EC_COMPLETE (at once, when there are none).
  void BeginRun(int renderers);
  // A stop starts: from now on completion and abort events are the stop's doing and dropped.
  void BeginStop();
  // The graph is stopped; waiters without a terminal event return.
  void EndStop();

  // Any thread.
  [[nodiscard]] HRESULT Notify(LONG code, LONG_PTR param1, LONG_PTR param2);
  [[nodiscard]] HRESULT GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG msTimeout);
  [[nodiscard]] HRESULT WaitForCompletion(LONG msTimeout, LONG* code);

 private:
  struct Event {
    LONG code;
    LONG_PTR param1, param2;
  };
  // Waits on cv_ until pred holds or the time-out ends (a negative time-out waits forever).
  template <class Pred>
  [[nodiscard]] bool WaitFor(std::unique_lock<std::mutex>& lock, LONG msTimeout, Pred pred);

  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Event> queue_;
  bool running_ = false;
  bool stopping_ = false;
  int renderers_ = 0;
  int completed_ = 0;
  LONG terminal_ = 0;  // EC_COMPLETE, EC_ERRORABORT or EC_USERABORT once the run has ended
};
