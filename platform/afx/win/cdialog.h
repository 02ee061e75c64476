// CDialog: a modal dialog built from a dialog template of the program's resources.
//
//   class CMyDialog : public CDialog {
//    public:
//     CMyDialog() : CDialog(IDD_MY) {}
//    protected:
//     void DoDataExchange(CDataExchange* pDX) override { DDX_Text(pDX, IDC_PATH, m_strPath); }
//     BOOL OnInitDialog() override;
//     DECLARE_MESSAGE_MAP()
//   };
//   CMyDialog dlg;  dlg.DoModal();
//
// The keyboard works as on the original platform: Tab walks the controls in template order,
// Alt with a letter after '&' picks a control, Enter issues the default button's command (IDOK
// when no button is the default), Esc issues IDCANCEL, and the close box sends SC_CLOSE.
#pragma once

#include "afx/afx.h"

class CDialog : public CWnd {
 public:
  explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
  ~CDialog() override;

  // Creates the window from the template, runs it until EndDialog and destroys it. Returns
  // EndDialog's result, or -1 when the template is missing or no window system runs.
  virtual INT_PTR DoModal();
  // Ends the modal loop with nResult (also before the loop starts, from OnInitDialog).
  void EndDialog(int nResult);

  // After the window and its controls exist: exchanges members to controls. TRUE sets the
  // input focus to the first tab stop; FALSE means the handler set the focus itself.
  virtual BOOL OnInitDialog();

  UINT m_nIDHelp;  // the template id

 protected:
  // IDOK: exchanges controls to members and ends with IDOK (stays open if the exchange fails).
  virtual void OnOK();
  // IDCANCEL: ends with IDCANCEL, no exchange.
  virtual void OnCancel();

  CWnd* m_pParentWnd;

  DECLARE_MESSAGE_MAP()
};
