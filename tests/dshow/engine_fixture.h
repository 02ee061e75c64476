// A test fixture for engine tests: COM initialised on the test thread, an isolated class table
// holding the framework's and the test filters' classes, and a check at the end that every COM
// object and every block of task memory made during the test is gone again.
#pragma once

#include <gtest/gtest.h>

#include "com_fixture.h"
#include "dshow/pin_util.h"
#include "test_filters.h"

namespace sfx_test {

class EngineTest : public ComFixture {
 protected:
  void RegisterClasses(ClassRegistry& registry) override { RegisterTestFilters(registry); }

  ComPtr<IGraphBuilder> NewGraph() {
    ComPtr<IGraphBuilder> graph;
    EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(graph.GetAddressOf())),
              S_OK);
    return graph;
  }
};

}  // namespace sfx_test
