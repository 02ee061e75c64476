#include "app/sonafex_app.h"

#include "com/combase.h"
#include "ui/main_dialog.h"

BEGIN_MESSAGE_MAP(CSonafexApp, CWinApp)
  ON_COMMAND(ID_HELP, CWinApp::OnHelp)
END_MESSAGE_MAP()

CSonafexApp::CSonafexApp() : CWinApp(nullptr) {}

CSonafexApp::~CSonafexApp() = default;

BOOL CSonafexApp::InitInstance() {
  // Not tested: without COM the catalogue's own calls fail, and the dialog runs all the same.
  (void)CoInitialize(nullptr);
  Enable3dControls();

  {
    // The dialog's constructor builds the codec catalogue; its destructor, at the end of this
    // block, frees it while COM is still initialised.
    CMainDialog dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
  }

  return FALSE;
}

int CSonafexApp::ExitInstance() {
  CoUninitialize();
  return CWinApp::ExitInstance();
}
