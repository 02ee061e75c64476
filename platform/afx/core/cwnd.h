// CWnd: a window. Without a window system behind it, it holds its text itself, so a console
// front end can derive from it and show the text its own way:
//
//   class CConsoleWnd : public CWnd {
//     void SetWindowText(LPCSTR s) override { CWnd::SetWindowText(s); std::puts(s); }
//   };
#pragma once

#include <memory>

#include "afx/core/ccmdtarget.h"
#include "afx/core/cstring.h"
#include "afx/core/wnd_impl.h"

class CWnd : public CCmdTarget {
 public:
  CWnd();
  ~CWnd() override;
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  // Sets the window's text (a title bar shows it at once).
  virtual void SetWindowText(LPCSTR lpszString);
  void GetWindowText(CString& rString) const;
  CString GetWindowText() const;
  int GetWindowTextLength() const;

  HWND GetSafeHwnd() const { return m_hWnd; }

  HWND m_hWnd = nullptr;

 protected:
  // Installs the window system's half (the window layer calls it when it creates the window).
  void AttachImpl(std::unique_ptr<CWndImpl> impl);
  CWndImpl* Impl() const { return m_pImpl.get(); }

 private:
  CString m_strText;
  std::unique_ptr<CWndImpl> m_pImpl;
};
