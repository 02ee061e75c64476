// The base of a COM test: COM initialised on the test thread, an isolated class table that the
// derived fixture fills, and a check at the end that every COM object and every block of task
// memory made during the test is gone again.
//
//   class EngineTest : public ComFixture {
//     void RegisterClasses(ClassRegistry& registry) override { RegisterTestFilters(registry); }
//   };
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "com/com.h"
#include "live_objects.h"

class ComFixture : public ::testing::Test {
 protected:
  // Fills the test's class table, before it is made current.
  virtual void RegisterClasses(ClassRegistry& registry) = 0;

  void SetUp() override {
    EXPECT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    RegisterClasses(registry_);
    scoped_ = std::make_unique<ScopedClassRegistry>(registry_);
    live_.emplace();
  }
  void TearDown() override {
    live_->ExpectUnchanged();
    scoped_.reset();
    CoUninitialize();
  }

  ClassRegistry registry_;
  std::optional<LiveObjectCheck> live_;

 private:
  std::unique_ptr<ScopedClassRegistry> scoped_;
};
