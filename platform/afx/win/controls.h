// The dialog controls' classes. A dialog member of one of them is attached to its control by
// DDX_Control; GetDlgItem gives an object of the control's class.
#pragma once

#include "afx/afx.h"

// A list box: single selection, positions from 0.
class CListBox : public CWnd {
 public:
  int AddString(LPCSTR lpszItem);                 // position of the new item, or LB_ERR
  int InsertString(int nIndex, LPCSTR lpszItem);  // -1 appends
  int DeleteString(UINT nIndex);                  // items left, or LB_ERR
  void ResetContent();
  int GetCount() const;
  int GetCurSel() const;       // LB_ERR (-1) when nothing is selected
  int SetCurSel(int nSelect);  // -1 clears the selection (and gives LB_ERR, as the platform does)
  void GetText(int nIndex, CString& rString) const;
  int GetTextLen(int nIndex) const;
};

class CEdit : public CWnd {
 public:
  void SetSel(int nStartChar, int nEndChar);
  void SetReadOnly(BOOL bReadOnly = TRUE);
};

class CButton : public CWnd {};

class CStatic : public CWnd {
 public:
  HICON SetIcon(HICON hIcon);
  HICON GetIcon() const;
};

// Messages of edit boxes and statics used through SendMessage.
constexpr UINT EM_SETSEL = 0x00B1;
constexpr UINT EM_SETREADONLY = 0x00CF;
constexpr UINT STM_SETICON = 0x0170;
constexpr UINT STM_GETICON = 0x0171;
