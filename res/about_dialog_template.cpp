// Template IDD_ABOUT: the about box, with the program's icon, its name and version, and OK.
#include <iterator>

#include "program_resources.h"
#include "resource.h"

namespace {

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// SS_NOPREFIX on the version line makes an ampersand in that text draw literally instead of
// underlining the next letter.
const DialogItemTemplate kItems[] = {
    {DLG_STATIC, IDC_STATIC, "", IDI_APP, 11, 17, 20, 20, kChild | SS_ICON, 0},
    {DLG_STATIC, IDC_STATIC, "Sonafex version 1.0", 0, 40, 10, 119, 8, kChild | WS_GROUP | SS_LEFT | SS_NOPREFIX, 0},
    {DLG_STATIC, IDC_STATIC, "Conversion de fichiers WAV", 0, 40, 25, 119, 8, kChild | WS_GROUP | SS_LEFT, 0},
    {DLG_BUTTON, IDOK, "OK", 0, 178, 7, 50, 14, kChild | WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON, 0},
};

// Positions are in dialog units: the OK button spans x 178 to 228, leaving 7 units before the
// right edge at 235.
const DialogTemplate kAboutDialog = {
    "A propos de Sonafex",
    "MS Sans Serif",
    8,
    0,
    0,
    235,
    55,
    DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT,
    0,
    kResourceLanguage,
    kItems,
    std::size(kItems),
};

}  // namespace

// The template has static storage, so the address taken from this reference at registration stays
// valid.
const DialogTemplate& AboutDialogTemplate() { return kAboutDialog; }
