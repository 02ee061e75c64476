// CSonafexApp: the application object. Its InitInstance runs the main dialog as the whole
// program; the framework's entry then calls ExitInstance and ends the process.
//
//   CSonafexApp theApp;   // the one instance, in sonafex_main.cpp
#pragma once

#include "afx/afxwin.h"

class CSonafexApp : public CWinApp {
 public:
  CSonafexApp();
  ~CSonafexApp() override;

  // COM on, the main dialog run modally and destroyed; FALSE, so no message loop follows.
  BOOL InitInstance() override;
  // COM off, after the dialog and its catalogue have released every reference they held.
  int ExitInstance() override;

  DECLARE_MESSAGE_MAP()
};
