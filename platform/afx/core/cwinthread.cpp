/*
 * Keeps the current thread object in thread-local storage, so installing one affects the calling
 * thread only.
 */
#include "afx/core/cwinthread.h"

namespace {
thread_local CWinThread* t_currentThread = nullptr;
}

CWinThread::~CWinThread() {
  // Another object installed since then stays in place.
  if (t_currentThread == this) t_currentThread = nullptr;
}

CWnd* CWinThread::GetMainWnd() { return m_pMainWnd; }

BOOL CWinThread::InitInstance() { return FALSE; }

int CWinThread::ExitInstance() { return 0; }

int CWinThread::Run() { return ExitInstance(); }

CWinThread* AfxGetThread() { return t_currentThread; }

void AfxSetThread(CWinThread* pThread) { t_currentThread = pThread; }
