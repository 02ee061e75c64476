// The GUI tests' entry: a QApplication (offscreen unless the environment names a platform),
// the program's resources, COM on this thread, and a plain application object, so that the
// dialogs load their icon through AfxGetApp as they do in the program.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "com/combase.h"
#include "test_app.h"

namespace {
std::optional<CWinApp> g_testApp;
}

void RemoveTestApp() { g_testApp.reset(); }
void ReinstallTestApp() {
  if (!g_testApp) g_testApp.emplace();
}

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  AfxInstallProgramResources();
  if (FAILED(CoInitialize(nullptr))) {
    std::fprintf(stderr, "gui tests: COM could not be initialised\n");
    return 1;
  }
  ReinstallTestApp();
  const int status = RUN_ALL_TESTS();
  RemoveTestApp();
  CoUninitialize();
  return status;
}
