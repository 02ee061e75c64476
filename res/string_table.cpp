// The string table: one string, the system menu item that opens the about box.
#include "program_resources.h"
#include "resource.h"

const char* ProgramString(UINT nID) {
  switch (nID) {
    case IDS_ABOUT_MENU: return "&A propos de Sonafex...";
    default: return nullptr;
  }
}
