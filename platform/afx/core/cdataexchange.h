// CDataExchange: one data exchange between a dialog's controls and its member variables,
// in the direction m_bSaveAndValidate gives (TRUE: controls to members).
//
//   void CMyDialog::DoDataExchange(CDataExchange* pDX) {
//     CDialog::DoDataExchange(pDX);
//     DDX_Control(pDX, IDC_LIST, m_list);
//     DDX_Text(pDX, IDC_PATH, m_strPath);
//   }
#pragma once

#include "afx/core/cstring.h"

class CWnd;

class CDataExchange {
 public:
  CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate) : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}

  // The control with id nIDC; marks the exchange failed and gives null when there is none.
  CWnd* PrepareCtrl(int nIDC);
  CWnd* PrepareEditCtrl(int nIDC) { return PrepareCtrl(nIDC); }
  // Marks the exchange as failed (UpdateData then returns FALSE).
  void Fail() { m_bFailed = TRUE; }

  BOOL m_bSaveAndValidate;
  CWnd* m_pDlgWnd;
  BOOL m_bFailed = FALSE;
};

// Text of an edit box (or any control's text) and a string member. Writing to the control
// raises no change notification.
void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);
void DDX_Text(CDataExchange* pDX, int nIDC, int& value);
void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value);
// Attaches rControl to the dialog's control nIDC at the first exchange.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);
