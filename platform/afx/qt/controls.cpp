/*
 * Turns the operations of list box, edit and static controls into window messages and narrows the
 * LRESULT to the type wanted. Changes go by SendMessage and so pass the message map, while the
 * const reads go by QueryWindow straight to the control's own processing and give 0 when no window
 * is attached.
 */
#include "afx/win/controls.h"

#include <vector>

int CListBox::AddString(LPCSTR lpszItem) {
  // Null is sent as an empty string, so the message carries a readable pointer.
  return static_cast<int>(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(lpszItem ? lpszItem : "")));
}

int CListBox::InsertString(int nIndex, LPCSTR lpszItem) {
  return static_cast<int>(
      SendMessage(LB_INSERTSTRING, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpszItem ? lpszItem : "")));
}

int CListBox::DeleteString(UINT nIndex) { return static_cast<int>(SendMessage(LB_DELETESTRING, nIndex, 0)); }

void CListBox::ResetContent() { SendMessage(LB_RESETCONTENT, 0, 0); }

int CListBox::GetCount() const { return static_cast<int>(QueryWindow(LB_GETCOUNT, 0, 0)); }

int CListBox::GetCurSel() const { return static_cast<int>(QueryWindow(LB_GETCURSEL, 0, 0)); }

int CListBox::SetCurSel(int nSelect) {
  return static_cast<int>(SendMessage(LB_SETCURSEL, static_cast<WPARAM>(nSelect), 0));
}

int CListBox::GetTextLen(int nIndex) const {
  return static_cast<int>(QueryWindow(LB_GETTEXTLEN, static_cast<WPARAM>(nIndex), 0));
}

void CListBox::GetText(int nIndex, CString& rString) const {
  rString.Empty();
  const int length = GetTextLen(nIndex);
  // A negative length means there is no such item; rString is already empty by then.
  if (length < 0) return;
  // One byte more than the text, for the terminator: a 5-byte item gets 6.
  std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
  const LRESULT n = QueryWindow(LB_GETTEXT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(buffer.data()));
  if (n >= 0) rString = CString(buffer.data(), static_cast<int>(n));
}

void CEdit::SetSel(int nStartChar, int nEndChar) {
  SendMessage(EM_SETSEL, static_cast<WPARAM>(nStartChar), static_cast<LPARAM>(nEndChar));
}

void CEdit::SetReadOnly(BOOL bReadOnly) { SendMessage(EM_SETREADONLY, static_cast<WPARAM>(bReadOnly), 0); }

HICON CStatic::SetIcon(HICON hIcon) {
  return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(hIcon), 0));
}

HICON CStatic::GetIcon() const { return reinterpret_cast<HICON>(QueryWindow(STM_GETICON, 0, 0)); }
