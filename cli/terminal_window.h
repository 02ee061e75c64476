// CTerminalWindow: sonafex-cli's main window is the terminal. The job's title texts ("%d %%",
// "Complete") and its message boxes go to standard error: on a terminal the title is one line
// rewritten in place, otherwise each title is a line of its own. Once standard error cannot be
// written (a closed pipe), nothing more is written to it; the job goes on.
//
//   CTerminalWindow wnd(stderr);
//   thread.m_pMainWnd = &wnd;                 // the job finds it through AfxGetThread
//   AfxSetMessageBoxHandler([&](const char* t, UINT) { return wnd.ShowMessage(t); });
#pragma once

#include <cstdio>
#include <string>

#include "afx/afx.h"

class CTerminalWindow : public CWnd {
 public:
  // quiet: the titles are not written, only the messages.
  explicit CTerminalWindow(std::FILE* out, bool quiet = false);
  ~CTerminalWindow() override;

  void SetWindowText(LPCSTR lpszString) override;
  // A message box: one line, "sonafex-cli: TEXT"; returns IDOK.
  int ShowMessage(LPCSTR lpszText);
  // Ends a title line left open on a terminal.
  void FinishLine();

  bool CompleteShown() const { return m_bComplete; }
  int MessageCount() const { return m_nMessages; }
  // The last message's text, on one line.
  const std::string& LastMessage() const { return m_strLastMessage; }

 private:
  void Flush();

  std::FILE* m_pOut;
  bool m_bTerminal;
  bool m_bQuiet;
  bool m_bLineOpen = false;
  bool m_bComplete = false;
  bool m_bGone = false;  // a write failed: the output is gone
  int m_nMessages = 0;
  std::string m_strLastMessage;
};
