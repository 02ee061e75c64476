// CWinApp: the program's application object, one global instance constructed before main:
//
//   class CMyApp : public CWinApp {
//    public:
//     BOOL InitInstance() override { CMyDialog dlg; m_pMainWnd = &dlg; dlg.DoModal(); return FALSE; }
//     DECLARE_MESSAGE_MAP()
//   };
//   CMyApp theApp;
//
// The framework's entry (AfxWinMain, called by sonafex_afx_main's main or by the program's
// own) starts the window system, calls InitInstance, then Run (when InitInstance returned
// TRUE) or ExitInstance, and returns the exit code they give.
#pragma once

#include "afx/afx.h"

class CWinApp : public CWinThread {
 public:
  explicit CWinApp(LPCSTR lpszAppName = nullptr);
  ~CWinApp() override;

  // An icon group of the program's resources; null if there is none. The handle stays valid
  // for the whole run and is not destroyed by the program.
  HICON LoadIcon(UINT nIDResource) const;
  // The three-dimensional control look of the original platform; Qt's controls have it.
  BOOL Enable3dControls();

  BOOL InitInstance() override;
  int ExitInstance() override;
  // Runs the event loop until the last window closes, then ExitInstance.
  int Run() override;

  // ID_HELP: there is no help file; the command does nothing.
  void OnHelp();

  // The program's name: set by the entry from the executable's name unless given.
  LPCSTR m_pszAppName = nullptr;
  LPCSTR m_pszExeName = nullptr;

  DECLARE_MESSAGE_MAP()

 private:
  CString m_strAppName;
  CString m_strExeName;
  friend int AfxWinMain(int& argc, char** argv);
};

// An icon group of the program's resources (what CWinApp::LoadIcon gives); null if none.
HICON AfxLoadIcon(UINT nIDResource);
// The application object; null before it is constructed. Not owned.
CWinApp* AfxGetApp();
LPCSTR AfxGetAppName();
// The application's main window, or null.
CWnd* AfxGetMainWnd();
// The framework's entry: see CWinApp.
int AfxWinMain(int& argc, char** argv);
