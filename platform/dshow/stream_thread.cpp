#include "dshow/stream_thread.h"

#include <system_error>

CStreamThread::~CStreamThread() { Stop(); }

bool CStreamThread::Start(std::function<void()> body) {
  if (thread_.joinable() || !body) return false;
  // A fresh stop state before the thread exists: the thread's start orders this write before
  // every read of it by the body.
  stop_ = std::stop_source();
  try {
    thread_ = std::jthread(std::move(body));
  } catch (const std::system_error&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void CStreamThread::Stop() {
  stop_.request_stop();
  thread_.request_stop();
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}
