// Registers the program's resources with the class library; the framework's entry calls this
// before the application's InitInstance runs.
#include "program_resources.h"

#include "resource.h"

void AfxInstallProgramResources() {
  AfxRegisterDialogTemplate(IDD_ABOUT, &AboutDialogTemplate());
  AfxRegisterDialogTemplate(IDD_MAIN, &MainDialogTemplate());
  AfxRegisterString(IDS_ABOUT_MENU, ProgramString(IDS_ABOUT_MENU));
  AfxRegisterIcon(IDI_APP, ProgramIconBytes(), ProgramIconSize());
  AfxRegisterVersionInfo(&ProgramVersionBlock());
}
