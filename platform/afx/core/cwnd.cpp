/*
 * Runs messages through a window's map and passes the window's state operations to an attached
 * CWndImpl, with plain fallbacks while there is none. SendMessage enters WindowProc, which tries
 * OnWndMsg and, when no entry took the message, DefWindowProc; the base handlers at the end come
 * back to that same processing through Default(). The message in progress is held in m_current, so
 * Default() needs no arguments but has a meaning just while WindowProc runs. Without an impl, text
 * lives in m_strText and the getters give null, zero or FALSE.
 */
#include "afx/core/cwnd.h"

#include "afx/core/cdataexchange.h"

CWnd::CWnd() = default;

CWnd::~CWnd() = default;

// The handle is the CWndImpl pointer that AttachImpl stored, so the cast holds only for handles
// that come from there.
CWnd* CWnd::FromHandle(HWND hWnd) { return hWnd ? reinterpret_cast<CWndImpl*>(hWnd)->Owner() : nullptr; }

void CWnd::AttachImpl(std::unique_ptr<CWndImpl> impl) {
  // This assignment destroys the previous half, so m_hWnd has to be renewed right after it; a null
  // impl makes the handle null too.
  m_pImpl = std::move(impl);
  m_hWnd = reinterpret_cast<HWND>(m_pImpl.get());
}

const AFX_MSGMAP* CWnd::GetThisMessageMap() {
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, AfxSig_end, {.vv = nullptr}}};
  static const AFX_MSGMAP map = {&CCmdTarget::GetThisMessageMap, &entries[0]};
  return &map;
}

const AFX_MSGMAP* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

void CWnd::SetWindowText(LPCSTR lpszString) {
  // GetWindowText falls back to this copy once the impl is gone. Text changed on the window
  // system's side is not in it. A null pointer gives empty text.
  m_strText = lpszString;
  if (m_pImpl) m_pImpl->SetText(m_strText);
}

void CWnd::GetWindowText(CString& rString) const { rString = GetWindowText(); }

CString CWnd::GetWindowText() const { return m_pImpl ? m_pImpl->GetText() : m_strText; }

int CWnd::GetWindowTextLength() const { return GetWindowText().GetLength(); }

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) { return WindowProc(message, wParam, lParam); }

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return m_pImpl ? m_pImpl->PostMessage(message, wParam, lParam) : FALSE;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Remember the message for Default(); nested messages restore the outer one.
  const CurrentMessage outer = m_current;
  m_current = CurrentMessage{message, wParam, lParam};
  LRESULT result = 0;
  if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
  m_current = outer;
  return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  LRESULT result = 0;
  BOOL handled = FALSE;
  if (message == WM_COMMAND) {
    // Commands skip the search by message number, since OnCmdMsg picks their entry by id and code.
    // Their result stays 0.
    handled = OnCommand(wParam, lParam);
  } else if (const AFX_MSGMAP_ENTRY* e = AfxFindMessageEntry(GetMessageMap(), message, 0, 0)) {
    result = AfxCallMessageEntry(this, e, 0, wParam, lParam);
    handled = TRUE;
  }
  if (pResult) *pResult = result;
  return handled;
}

// The low word is the id and the high word the notification code: 0x03000064 gives id 100 and code
// 0x300.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM) { return OnCmdMsg(LOWORD(wParam), HIWORD(wParam)); }

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (m_pImpl) return m_pImpl->DefWindowProc(message, wParam, lParam);
  // Going through the virtual SetWindowText lets a derived class that shows text its own way see
  // WM_SETTEXT too.
  if (message == WM_SETTEXT) {
    SetWindowText(reinterpret_cast<LPCSTR>(lParam));
    return TRUE;
  }
  return 0;
}

LRESULT CWnd::QueryWindow(UINT message, WPARAM wParam, LPARAM lParam) const {
  return m_pImpl ? m_pImpl->DefWindowProc(message, wParam, lParam) : 0;
}

// Replays the arguments WindowProc received, whatever a handler did with its own parameters.
LRESULT CWnd::Default() { return DefWindowProc(m_current.message, m_current.wParam, m_current.lParam); }

void CWnd::DoDataExchange(CDataExchange*) {}

BOOL CWnd::UpdateData(BOOL bSaveAndValidate) {
  CDataExchange dx(this, bSaveAndValidate);
  DoDataExchange(&dx);
  // DoDataExchange returns nothing, so a failed item is reported through this flag.
  return dx.m_bFailed ? FALSE : TRUE;
}

CMenu* CWnd::GetSystemMenu(BOOL bRevert) const { return m_pImpl ? m_pImpl->GetSystemMenu(bRevert) : nullptr; }

BOOL CWnd::IsIconic() const { return m_pImpl ? m_pImpl->IsIconic() : FALSE; }

void CWnd::GetClientRect(LPRECT lpRect) const {
  if (lpRect == nullptr) return;
  if (m_pImpl)
    m_pImpl->GetClientRect(lpRect);
  else
    *lpRect = RECT{0, 0, 0, 0};
}

void CWnd::GetWindowRect(LPRECT lpRect) const {
  if (lpRect == nullptr) return;
  if (m_pImpl)
    m_pImpl->GetWindowRect(lpRect);
  else
    *lpRect = RECT{0, 0, 0, 0};
}

CWnd* CWnd::GetDlgItem(int nID) const { return m_pImpl ? m_pImpl->GetDlgItem(nID) : nullptr; }

int CWnd::GetDlgCtrlID() const { return m_pImpl ? m_pImpl->GetDlgCtrlID() : 0; }

void CWnd::SetDlgItemText(int nID, LPCSTR lpszString) {
  if (CWnd* item = GetDlgItem(nID)) item->SetWindowText(lpszString);
}

int CWnd::GetDlgItemText(int nID, CString& rString) const {
  // Emptied first, so that a missing control gives empty text and length 0.
  rString.Empty();
  if (CWnd* item = GetDlgItem(nID)) item->GetWindowText(rString);
  return rString.GetLength();
}

CWnd* CWnd::GetParent() const { return m_pImpl ? m_pImpl->GetParent() : nullptr; }

BOOL CWnd::EnableWindow(BOOL bEnable) { return m_pImpl ? m_pImpl->EnableWindow(bEnable) : FALSE; }

BOOL CWnd::IsWindowEnabled() const { return m_pImpl ? m_pImpl->IsWindowEnabled() : FALSE; }

BOOL CWnd::ShowWindow(int nCmdShow) { return m_pImpl ? m_pImpl->ShowWindow(nCmdShow) : FALSE; }

BOOL CWnd::IsWindowVisible() const { return m_pImpl ? m_pImpl->IsWindowVisible() : FALSE; }

void CWnd::SetFocus() {
  if (m_pImpl) m_pImpl->SetFocus();
}

void CWnd::Invalidate(BOOL bErase) {
  if (m_pImpl) m_pImpl->Invalidate(bErase);
}

void CWnd::UpdateWindow() {
  if (m_pImpl) m_pImpl->UpdateWindow();
}

HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon) {
  return reinterpret_cast<HICON>(
      SendMessage(WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(hIcon)));
}

HICON CWnd::GetIcon(BOOL bBigIcon) const {
  // Unlike QueryWindow this goes through the message map, so a class can answer WM_GETICON itself;
  // SendMessage is not const, hence the cast.
  return reinterpret_cast<HICON>(const_cast<CWnd*>(this)->SendMessage(WM_GETICON, bBigIcon ? ICON_BIG : ICON_SMALL, 0));
}

void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }

void CWnd::OnPaint() { Default(); }

HCURSOR CWnd::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(Default()); }

void CWnd::OnClose() { Default(); }

void CWnd::OnDestroy() { Default(); }
