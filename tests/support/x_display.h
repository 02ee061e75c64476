// A virtual X display (Xvfb) of the test's own, for the life of the object. Xvfb picks a free
// display number itself and tells it (-displayfd), so tests that run at the same time never
// race for one, as xvfb-run -a's guess does.
//
//   XDisplay x(800, 600);
//   if (!x.ok()) GTEST_SKIP() << x.why();
//   RunShell("DISPLAY=" + x.name() + " xwininfo -root");
#pragma once

#include <sys/types.h>

#include <string>

class XDisplay {
 public:
  XDisplay(int width, int height);
  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  bool ok() const { return !name_.empty(); }
  // Why there is no display, when there is none.
  const std::string& why() const { return why_; }
  // The display's name for DISPLAY, such as ":99".
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
  std::string why_;
};
