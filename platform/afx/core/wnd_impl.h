// CWndImpl: the window system's half of a CWnd. The class library's window layer gives each
// window it creates one (a CWnd's HWND is its CWndImpl); a CWnd without one (a console front
// end's stand-in window, or a window not yet created) keeps its text itself and has no
// default processing.
#pragma once

#include "afx/core/afxtypes.h"
#include "afx/core/cstring.h"

class CMenu;
class CWnd;

class CWndImpl {
 public:
  virtual ~CWndImpl() = default;
  // The CWnd this half belongs to.
  virtual CWnd* Owner() const = 0;
  // The window's text: a title bar, a button's label, an edit box's content.
  virtual void SetText(const CString& text) = 0;
  virtual CString GetText() const = 0;
  // The window's own processing of a message no map entry took.
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) = 0;
  // Queues a message for the window; it is processed when the event loop next runs.
  virtual BOOL PostMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;

  virtual CMenu* GetSystemMenu(BOOL bRevert) = 0;
  virtual BOOL IsIconic() const = 0;
  virtual void GetClientRect(RECT* pRect) const = 0;
  virtual void GetWindowRect(RECT* pRect) const = 0;
  // A child control of this window by id; null when there is none. Owned by this window.
  virtual CWnd* GetDlgItem(int nID) const = 0;
  // Makes rControl the CWnd of child nID (DDX_Control); FALSE when there is no such child.
  virtual BOOL AttachDlgItem(int nID, CWnd& rControl) = 0;
  virtual int GetDlgCtrlID() const = 0;
  virtual CWnd* GetParent() const = 0;
  virtual BOOL EnableWindow(BOOL bEnable) = 0;
  virtual BOOL IsWindowEnabled() const = 0;
  virtual BOOL ShowWindow(int nCmdShow) = 0;
  virtual BOOL IsWindowVisible() const = 0;
  virtual void SetFocus() = 0;
  virtual void Invalidate(BOOL bErase) = 0;
  virtual void UpdateWindow() = 0;
};
