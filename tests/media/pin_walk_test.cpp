// The pin walk that the catalogue, the job and the route check share, against counted fakes:
// which pins the visit sees, in which order every reference is released, and where it stops.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "fake_objects.h"
#include "media/pin_walk.h"

namespace {

using Names = std::vector<std::string>;

struct WalkCase {
  const char* name;
  PIN_DIRECTION wanted;
  bool keepFirst;           // the visit keeps the first pin it sees and ends the walk
  Names visited;            // the pins the visit saw, in order
  Names releasedByTheWalk;  // the release log when WalkPins returns
};
void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

class PinWalk : public ::testing::TestWithParam<WalkCase> {};

// Pins in0 (input), out0 (output), in1 (input), out1 (output).
TEST_P(PinWalk, VisitsThePinsOfOneDirectionAndReleasesTheRest) {
  const WalkCase& c = GetParam();
  FakeWorld world;
  FakeFilter* filter = world.Make<FakeFilter>("filter");
  filter->pins = {world.Make<FakePin>("in0", PINDIR_INPUT, nullptr), world.Make<FakePin>("out0", PINDIR_OUTPUT, nullptr),
                  world.Make<FakePin>("in1", PINDIR_INPUT, nullptr), world.Make<FakePin>("out1", PINDIR_OUTPUT, nullptr)};
  Names visited;
  IPin* kept = nullptr;
  WalkPins(filter, c.wanted, [&](IPin* pPin) {
    visited.push_back(static_cast<FakePin*>(pPin)->name());
    if (c.keepFirst) {
      kept = pPin;
      return true;
    }
    pPin->Release();
    return false;
  });
  EXPECT_EQ(visited, c.visited);
  EXPECT_EQ(world.releaseLog(), c.releasedByTheWalk);
  if (kept != nullptr) kept->Release();
  EXPECT_EQ(world.Unbalanced(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PinWalk,
    ::testing::Values(
        WalkCase{
            "EveryOutputPin", PINDIR_OUTPUT, false, {"out0", "out1"}, {"in0", "out0", "in1", "out1", "filter.enumPins"}},
        WalkCase{"EveryInputPin", PINDIR_INPUT, false, {"in0", "in1"}, {"in0", "out0", "in1", "out1", "filter.enumPins"}},
        WalkCase{"FirstOutputPinKept", PINDIR_OUTPUT, true, {"out0"}, {"in0", "filter.enumPins"}},
        WalkCase{"FirstInputPinKept", PINDIR_INPUT, true, {"in0"}, {"filter.enumPins"}}),
    [](const ::testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

TEST(PinWalkFailures, AFilterWithoutAPinEnumeratorIsWalkedOverNoPin) {
  FakeWorld world;
  FakeFilter* filter = world.Make<FakeFilter>("filter");
  filter->pins = {world.Make<FakePin>("out0", PINDIR_OUTPUT, nullptr)};
  filter->enumPinsResult = E_OUTOFMEMORY;
  int visits = 0;
  WalkPins(filter, PINDIR_OUTPUT, [&](IPin*) {
    ++visits;
    return false;
  });
  EXPECT_EQ(visits, 0);
  EXPECT_TRUE(world.releaseLog().empty());
  EXPECT_EQ(world.Unbalanced(), "");
}

}  // namespace
