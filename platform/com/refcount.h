// Thread-safe reference counts, and the process-wide count of live COM objects that tests
// use to prove that everything obtained was released.
#pragma once

#include <atomic>
#include <cassert>

#include "com/types.h"

class RefCount {
 public:
  // Objects start with one reference, owned by their creator.
  ULONG Increment() { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
  // Returns the count after the decrement; 0 means the object must be destroyed.
  ULONG Decrement() {
    const ULONG before = count_.fetch_sub(1, std::memory_order_acq_rel);
    assert(before > 0 && "Release without a matching reference");
    return before - 1;
  }
  ULONG Current() const { return count_.load(std::memory_order_relaxed); }
  // Called once the count has reached zero, just before the object is destroyed: an AddRef and
  // Release pair made from inside the destructor (a filter that asks its graph something while
  // the graph tears it down) then cannot bring the count back to zero and destroy it twice.
  void StabiliseForDestruction() { count_.store(kDestroying, std::memory_order_relaxed); }

 private:
  static constexpr ULONG kDestroying = 1u << 30;
  std::atomic<ULONG> count_{1};
};

// Number of COM objects alive in the process (every ComObject and every filter).
long CoGetLiveObjectCount();

// Derive from this (privately) to be counted as a live COM object.
class LiveObject {
 protected:
  LiveObject();
  LiveObject(const LiveObject&);
  ~LiveObject();
  LiveObject& operator=(const LiveObject&) = default;
};
