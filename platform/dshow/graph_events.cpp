#include "dshow/graph_events.h"

#include <chrono>

#include "com/com_boundary.h"
#include "dshow/errors.h"

template <class Pred>
bool GraphEvents::WaitFor(std::unique_lock<std::mutex>& lock, LONG msTimeout, Pred pred) {
  if (msTimeout < 0) {
    cv_.wait(lock, pred);
    return true;
  }
  return cv_.wait_for(lock, std::chrono::milliseconds(msTimeout), pred);
}

void GraphEvents::BeginRun(int renderers) {
  std::lock_guard lock(mutex_);
  running_ = true;
  stopping_ = false;
  renderers_ = renderers;
  completed_ = 0;
  terminal_ = 0;
  if (renderers_ == 0) {
    terminal_ = EC_COMPLETE;
    queue_.push_back({EC_COMPLETE, S_OK, 0});
  }
  cv_.notify_all();
}

void GraphEvents::BeginStop() {
  std::lock_guard lock(mutex_);
  stopping_ = true;
}

void GraphEvents::EndStop() {
  std::lock_guard lock(mutex_);
  running_ = false;
  stopping_ = false;
  cv_.notify_all();
}

HRESULT GraphEvents::Notify(LONG code, LONG_PTR param1, LONG_PTR param2) {
  std::lock_guard lock(mutex_);
  const bool live = running_ && !stopping_;
  Event e{code, param1, param2};
  switch (code) {
    case EC_COMPLETE:
      // One per renderer; the application sees a single EC_COMPLETE once all have finished.
      if (!live || terminal_ != 0) return S_OK;
      if (++completed_ < renderers_) return S_OK;
      terminal_ = EC_COMPLETE;
      e = {EC_COMPLETE, S_OK, 0};
      break;
    case EC_ERRORABORT:
    case EC_USERABORT:
      if (!live) return S_OK;
      if (terminal_ == 0) terminal_ = code;
      break;
    default: break;
  }
  // The run's end is in terminal_ before the queue grows: when the queue cannot (out of
  // memory), WaitForCompletion still returns, and the failure goes back to the poster.
  const HRESULT hr = ComBoundary([&] { queue_.push_back(e); });
  cv_.notify_all();
  return hr;
}

HRESULT GraphEvents::GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG msTimeout) {
  if (code == nullptr || param1 == nullptr || param2 == nullptr) return E_POINTER;
  *code = 0;
  *param1 = *param2 = 0;
  std::unique_lock lock(mutex_);
  if (!WaitFor(lock, msTimeout, [&] { return !queue_.empty(); })) return E_ABORT;
  const Event e = queue_.front();
  queue_.pop_front();
  *code = e.code;
  *param1 = e.param1;
  *param2 = e.param2;
  return S_OK;
}

HRESULT GraphEvents::WaitForCompletion(LONG msTimeout, LONG* code) {
  if (code == nullptr) return E_POINTER;
  *code = 0;
  std::unique_lock lock(mutex_);
  // The state below tells how the wait ended, whether it timed out or not.
  (void)WaitFor(lock, msTimeout, [&] { return terminal_ != 0 || !running_; });
  if (terminal_ != 0) {
    *code = terminal_;
    return S_OK;
  }
  return running_ ? E_ABORT : VFW_E_WRONG_STATE;
}
