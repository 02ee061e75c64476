// The program's entry: the machine's registrations, the program's resources, then the
// framework's start-up, which runs the one application object.
#include "afx/win/cwinapp.h"
#include "app/sonafex_app.h"
#include "system/system_registry.h"

CSonafexApp theApp;

int main(int argc, char** argv) {
  InstallSystemRegistry();
  AfxInstallProgramResources();
  return AfxWinMain(argc, argv);
}
