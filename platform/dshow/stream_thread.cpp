#include "dshow/stream_thread.h"

#include "com/com_boundary.h"

StreamThread::~StreamThread() { Stop(); }

bool StreamThread::Start(std::function<void()> body) {
  if (thread_.joinable() || !body) return false;
  // A fresh stop state before the thread exists: the thread's start orders this write before
  // every read of it by the body.
  stop_ = std::stop_source();
  // The body reports its own failures (a source posts EC_ERRORABORT); an exception that still
  // gets out of it ends here, not in std::terminate.
  return SUCCEEDED(ComBoundary([&] { thread_ = std::jthread([b = std::move(body)] { (void)ComBoundary(b); }); }));
}

void StreamThread::Stop() {
  stop_.request_stop();
  thread_.request_stop();
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}
