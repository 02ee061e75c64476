// The program's entry: the machine's registrations and the program's resources first, then
// the framework's start-up, which runs the application object.
#include "afx/win/cwinapp.h"
#ifdef SONAFEX_HAVE_SYSTEM_REGISTRY
#include "system/system_registry.h"
#endif

int main(int argc, char** argv) {
#ifdef SONAFEX_HAVE_SYSTEM_REGISTRY
  InstallSystemRegistry();
#endif
  AfxInstallProgramResources();
  return AfxWinMain(argc, argv);
}
