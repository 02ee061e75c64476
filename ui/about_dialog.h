// CAboutDialog: the about box, opened from the main dialog's system menu.
//
//   CAboutDialog dlg;
//   dlg.DoModal();
#pragma once

#include "afx/afxwin.h"

class CAboutDialog : public CDialog {
 public:
  CAboutDialog();
  ~CAboutDialog() override;

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
};
