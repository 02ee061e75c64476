/*
 * Runs one worker thread that ends cooperatively: Stop raises a flag, then joins.
 */
#include "dshow/stream_thread.h"

#include <system_error>

CStreamThread::~CStreamThread() { Stop(); }

bool CStreamThread::Start(std::function<void()> body) {
  if (thread_.joinable() || !body) return false;
  // Cleared before the thread exists, so the body cannot see an earlier run's request.
  stop_.store(false, std::memory_order_release);
  try {
    thread_ = std::thread(std::move(body));
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void CStreamThread::Stop() {
  stop_.store(true, std::memory_order_release);
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}
