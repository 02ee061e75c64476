// CWinThread: a thread of the program with its main window. The application object is the
// main thread's; AfxGetThread finds the calling thread's object.
//
//   CWinThread* t = AfxGetThread();
//   if (t && t->GetMainWnd()) t->GetMainWnd()->SetWindowText("Complete");
#pragma once

#include "afx/core/ccmdtarget.h"
#include "afx/core/cwnd.h"

class CWinThread : public CCmdTarget {
 public:
  CWinThread() = default;
  // Uninstalls itself if it is still the calling thread's object.
  ~CWinThread() override;

  // The window the thread's work reports to; not owned.
  CWnd* m_pMainWnd = nullptr;

  virtual CWnd* GetMainWnd();
  // The thread's start-up; FALSE means "nothing to run" (the caller goes on to ExitInstance).
  virtual BOOL InitInstance();
  // The thread's end; returns the exit code.
  virtual int ExitInstance();
  // The thread's message loop; the base has none and ends at once with ExitInstance's code.
  virtual int Run();
};

// The calling thread's object, or null when none is installed. Not owned.
CWinThread* AfxGetThread();
// Installs (or with null, removes) the calling thread's object.
void AfxSetThread(CWinThread* pThread);
