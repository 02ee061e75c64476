// The check that a test leaves nothing of COM alive: the live COM objects and blocks of task
// memory counted when it is made, compared again by Expect... (and when it goes).
//
//   LiveObjectCheck live;      // after CoInitialize and whatever the test keeps for its whole run
//   ...
//   live.ExpectUnchanged();    // or let it go out of scope
#pragma once

#include <gtest/gtest.h>

#include "com/com.h"

class LiveObjectCheck {
 public:
  LiveObjectCheck() : objects_(CoGetLiveObjectCount()), blocks_(CoTaskMemLiveBlocks()) {}
  ~LiveObjectCheck() {
    if (!checked_) ExpectUnchanged();
  }
  LiveObjectCheck(const LiveObjectCheck&) = delete;
  LiveObjectCheck& operator=(const LiveObjectCheck&) = delete;

  void ExpectUnchanged() {
    checked_ = true;
    EXPECT_EQ(CoGetLiveObjectCount(), objects_) << "COM objects left alive";
    EXPECT_EQ(CoTaskMemLiveBlocks(), blocks_) << "task memory left allocated";
  }
  // The counts taken at the start, for tests that follow one object's life.
  long objects() const { return objects_; }
  long blocks() const { return blocks_; }

 private:
  long objects_;
  long blocks_;
  bool checked_ = false;
};
