// CWnd: a window. Messages sent to it go through its message map, then to the window's own
// processing (DefWindowProc). Without a window system behind it, it holds its text itself,
// so a console front end can derive from it and show the text its own way:
//
//   class CConsoleWnd : public CWnd {
//     void SetWindowText(LPCSTR s) override { CWnd::SetWindowText(s); std::puts(s); }
//   };
#pragma once

#include <memory>

#include "afx/core/ccmdtarget.h"
#include "afx/core/cmenu.h"
#include "afx/core/cstring.h"
#include "afx/core/wnd_impl.h"

class CDataExchange;

// ShowWindow's commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_RESTORE = 9;

class CWnd : public CCmdTarget {
 public:
  CWnd();
  ~CWnd() override;
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  // The CWnd of a window handle; null for null.
  static CWnd* FromHandle(HWND hWnd);

  // Sets the window's text. A title bar shows the new text at once, also while the program
  // is busy and no event loop runs.
  virtual void SetWindowText(LPCSTR lpszString);
  void GetWindowText(CString& rString) const;
  CString GetWindowText() const;
  int GetWindowTextLength() const;

  HWND GetSafeHwnd() const { return m_hWnd; }

  // Messages: SendMessage runs the message through WindowProc at once and returns its result.
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // Dispatches through the message map; FALSE when no entry took the message.
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // A read of the window's own state (a list box's count, a static's icon): straight to the
  // window's processing, past the message map, which has nothing to add to a read. For the
  // const getters; 0 without a window.
  LRESULT QueryWindow(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
  // The window's own processing of the message being handled now.
  LRESULT Default();

  // Data exchange between the controls and the member variables (see CDialog).
  virtual void DoDataExchange(CDataExchange* pDX);
  BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

  // The window's system menu: FALSE gives the window's own modifiable copy; TRUE puts the
  // default menu back and gives null. Owned by the window.
  CMenu* GetSystemMenu(BOOL bRevert) const;
  BOOL IsIconic() const;
  void GetClientRect(LPRECT lpRect) const;
  void GetWindowRect(LPRECT lpRect) const;
  // A child control by id; owned by this window, valid while the window exists. Null if none.
  CWnd* GetDlgItem(int nID) const;
  int GetDlgCtrlID() const;
  void SetDlgItemText(int nID, LPCSTR lpszString);
  int GetDlgItemText(int nID, CString& rString) const;
  CWnd* GetParent() const;
  BOOL EnableWindow(BOOL bEnable = TRUE);
  BOOL IsWindowEnabled() const;
  BOOL ShowWindow(int nCmdShow);
  BOOL IsWindowVisible() const;
  void SetFocus();
  void Invalidate(BOOL bErase = TRUE);
  void UpdateWindow();
  // WM_SETICON and WM_GETICON.
  HICON SetIcon(HICON hIcon, BOOL bBigIcon);
  HICON GetIcon(BOOL bBigIcon) const;

  HWND m_hWnd = nullptr;

  // Message handlers with the framework's names (ON_WM_... entries); each gives the message to
  // the window's default processing.
  void OnSysCommand(UINT nID, LPARAM lParam);
  void OnPaint();
  HCURSOR OnQueryDragIcon();
  void OnClose();
  void OnDestroy();

  // Installs the window system's half; the window layer calls it when it creates or attaches
  // the window, and with null when the window goes.
  void AttachImpl(std::unique_ptr<CWndImpl> impl);
  CWndImpl* Impl() const { return m_pImpl.get(); }

 protected:
  static const AFX_MSGMAP* GetThisMessageMap();
  const AFX_MSGMAP* GetMessageMap() const override;

 private:
  struct CurrentMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };

  CString m_strText;
  CurrentMessage m_current{WM_NULL, 0, 0};
  std::unique_ptr<CWndImpl> m_pImpl;
};
