// Template IDD_MAIN: the main dialog. The controls are in tab order; no button is the
// default one, so Enter in an edit box or a list closes the dialog as "&Fermer" does.
#include <iterator>

#include "program_resources.h"
#include "resource.h"

namespace {

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kPathEdit = kChild | WS_BORDER | WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL;
constexpr DWORD kButton = kChild | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kList = kChild | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
constexpr DWORD kGroupBox = kChild | BS_GROUPBOX;
constexpr DWORD kLabel = kChild | WS_GROUP | SS_LEFT;

// The captions keep their spaces: the group boxes' on both sides, the labels' before the colon.
const DialogItemTemplate kItems[] = {
    {DLG_EDIT, IDC_SOURCE_PATH, "", 0, 16, 32, 273, 14, kPathEdit, 0},
    {DLG_BUTTON, IDC_SOURCE_BROWSE, "...", 0, 291, 32, 15, 14, kButton, WS_EX_CLIENTEDGE},
    {DLG_EDIT, IDC_DEST_PATH, "", 0, 16, 64, 273, 14, kPathEdit, 0},
    {DLG_BUTTON, IDC_DEST_BROWSE, "...", 0, 291, 64, 15, 14, kButton, WS_EX_CLIENTEDGE},
    {DLG_LISTBOX, IDC_CODEC_LIST, "", 0, 17, 113, 142, 103, kList, 0},
    {DLG_LISTBOX, IDC_FORMAT_LIST, "", 0, 162, 113, 142, 103, kList, 0},
    {DLG_BUTTON, IDC_ENCODE, "&Encode", 0, 207, 233, 50, 14, kButton, 0},
    {DLG_BUTTON, IDOK, "&Fermer", 0, 263, 233, 50, 14, kButton, 0},
    {DLG_BUTTON, IDC_STATIC, " Files ", 0, 7, 7, 306, 82, kGroupBox, 0},
    {DLG_STATIC, IDC_STATIC, "Wav File :", 0, 16, 21, 33, 8, kLabel, 0},
    {DLG_STATIC, IDC_STATIC, "Dest File :", 0, 16, 53, 32, 8, kLabel, 0},
    {DLG_BUTTON, IDC_STATIC, " Encoder Settings ", 0, 7, 97, 306, 126, kGroupBox, 0},
};

const DialogTemplate kMainDialog = {
    "Sonafex",
    "MS Sans Serif",
    8,
    0,
    0,
    320,
    254,
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
    WS_EX_APPWINDOW,
    kResourceLanguage,
    kItems,
    std::size(kItems),
};

}  // namespace

const DialogTemplate& MainDialogTemplate() { return kMainDialog; }
