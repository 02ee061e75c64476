#include "dshow/stream_thread.h"

#include "com/com_boundary.h"

CStreamThread::~CStreamThread() { Stop(); }

bool CStreamThread::Start(std::function<void()> body) {
  if (thread_.joinable() || !body) return false;
  stop_.store(false, std::memory_order_release);
  // The body reports its own failures; an exception that still gets out of it ends here, not
  // in std::terminate.
  return SUCCEEDED(ComBoundary([&] { thread_ = std::thread([b = std::move(body)] { (void)ComBoundary(b); }); }));
}

void CStreamThread::Stop() {
  stop_.store(true, std::memory_order_release);
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}
