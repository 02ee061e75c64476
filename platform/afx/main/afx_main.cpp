// The framework's entry: the program's resources first, then the framework's start-up, which
// runs the application object.
#include "afx/win/cwinapp.h"

int main(int argc, char** argv) {
  AfxInstallProgramResources();
  return AfxWinMain(argc, argv);
}
