// CStopRequest after the job: once IgnoreFromNow has been called, a stop signal that comes at
// any later moment, also after the request has gone, leaves the process to end with its own
// status; without it, the earlier handler (here the default action) is back and ends it.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "media/stop_request.h"

namespace {

constexpr int kOwnStatus = 7;

struct LateCase {
  int signal;
  bool ignoreFromNow;
};

void PrintTo(const LateCase& c, std::ostream* os) { *os << sigabbrev_np(c.signal) << (c.ignoreFromNow ? "Ignored" : ""); }

// In a child process: a stop request for the three signals, then the signal once it has gone.
int RaiseAfterTheRequest(const LateCase& c) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    {
      CStopRequest stop({SIGINT, SIGTERM, SIGHUP});
      if (c.ignoreFromNow) stop.IgnoreFromNow();
    }
    ::raise(c.signal);
    ::_exit(kOwnStatus);
  }
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  return status;
}

class LateStopSignal : public ::testing::TestWithParam<LateCase> {};

TEST_P(LateStopSignal, ChangesNothingOnceIgnoredFromNow) {
  const LateCase& c = GetParam();
  const int status = RaiseAfterTheRequest(c);
  if (c.ignoreFromNow) {
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), kOwnStatus);
  } else {
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), c.signal);
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, LateStopSignal,
                         ::testing::Values(LateCase{SIGINT, true}, LateCase{SIGTERM, true}, LateCase{SIGHUP, true},
                                           LateCase{SIGTERM, false}),
                         [](const auto& info) { return ::testing::PrintToString(info.param); });

// The first signal caught before is still told.
TEST(StopRequest, SignalStillTellsTheOneCaughtBefore) {
  CStopRequest stop({SIGUSR1});
  ASSERT_EQ(::raise(SIGUSR1), 0);
  stop.IgnoreFromNow();
  EXPECT_EQ(stop.Signal(), SIGUSR1);
  ASSERT_EQ(::raise(SIGUSR1), 0);  // ignored: the test process goes on
  EXPECT_EQ(stop.Signal(), SIGUSR1);
}

}  // namespace
