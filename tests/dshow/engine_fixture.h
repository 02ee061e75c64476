// A test fixture for engine tests: COM initialised on the test thread, an isolated class table
// holding the framework's and the test filters' classes, and a check at the end that every COM
// object and every block of task memory made during the test is gone again.
#pragma once

#include <gtest/gtest.h>

#include "dshow/pin_util.h"
#include "test_filters.h"

namespace sfx_test {

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitialize(nullptr);
    RegisterTestFilters(registry_);
    scoped_ = std::make_unique<ScopedClassRegistry>(registry_);
    liveObjects_ = CoGetLiveObjectCount();
    liveBlocks_ = CoTaskMemLiveBlocks();
  }
  void TearDown() override {
    EXPECT_EQ(CoGetLiveObjectCount(), liveObjects_) << "COM objects leaked";
    EXPECT_EQ(CoTaskMemLiveBlocks(), liveBlocks_) << "task memory leaked";
    scoped_.reset();
    CoUninitialize();
  }

  ComPtr<IGraphBuilder> NewGraph() {
    ComPtr<IGraphBuilder> graph;
    EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(graph.GetAddressOf())),
              S_OK);
    return graph;
  }

  ClassRegistry registry_;

 private:
  std::unique_ptr<ScopedClassRegistry> scoped_;
  long liveObjects_ = 0;
  long liveBlocks_ = 0;
};

}  // namespace sfx_test
