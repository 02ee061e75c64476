// The framework's entry with an application object: InitInstance runs a dialog, returns
// FALSE, then ExitInstance gives the exit code. The run prints its steps for the test to check.
#include <cstdio>

#include "afx/afxwin.h"

namespace {

const DialogItemTemplate kItems[] = {{DLG_BUTTON, IDOK, "OK", 0, 10, 10, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0}};
const DialogTemplate kTemplate = {
    "Entry", "MS Sans Serif", 8, 0, 0, 80, 40, DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT, 0,
    0,       kItems,          1};

class CClosingDialog : public CDialog {
 public:
  CClosingDialog() : CDialog(100) {}

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    std::printf("dialog:%s;", AfxGetThread()->GetMainWnd() == this ? "main" : "other");
    EndDialog(IDOK);
    return TRUE;
  }
};

class CEntryApp : public CWinApp {
 public:
  BOOL InitInstance() override {
    std::printf("init:%s;", AfxGetThread() == this ? "thread" : "none");
    Enable3dControls();
    CClosingDialog dlg;
    m_pMainWnd = &dlg;
    std::printf("modal:%d;", static_cast<int>(dlg.DoModal()));
    return FALSE;
  }
  int ExitInstance() override {
    std::printf("exit;name:%s\n", AfxGetAppName());
    return CWinApp::ExitInstance();
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CEntryApp, CWinApp)
  ON_COMMAND(ID_HELP, CWinApp::OnHelp)
END_MESSAGE_MAP()

CEntryApp theApp;

}  // namespace

void AfxInstallProgramResources() { AfxRegisterDialogTemplate(100, &kTemplate); }
