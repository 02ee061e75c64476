/*
 * Runs a modal dialog from a registered template: DoModal builds the window, lets OnInitDialog
 * fill it, runs the loop and takes the window down again. OnOK and OnCancel end the loop through
 * EndDialog, whose result DoModal returns.
 */
#include "afx/win/cdialog.h"

#include <QApplication>

#include "qt/dialog_impl.h"

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : m_nIDHelp(nIDTemplate), m_pParentWnd(pParentWnd) {}

CDialog::~CDialog() = default;

BEGIN_MESSAGE_MAP(CDialog, CWnd)
  ON_COMMAND(IDOK, OnOK)
  ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

INT_PTR CDialog::DoModal() {
  const DialogTemplate* t = AfxFindDialogTemplate(m_nIDHelp);
  if (t == nullptr || qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr || Impl() != nullptr)
    return -1;
  // Without a parent the dialog belongs to the application's main window, as on the platform.
  CWnd* parent = m_pParentWnd;
  if (parent == nullptr)
    if (CWinThread* thread = AfxGetThread();
        thread && thread->GetMainWnd() != this && thread->GetMainWnd() && thread->GetMainWnd()->GetSafeHwnd())
      parent = thread->GetMainWnd();

  auto impl = std::make_unique<QtDialogImpl>(this, *t, parent);
  QtDialogImpl* dialog = impl.get();
  AttachImpl(std::move(impl));
  // The window must be attached by now, since OnInitDialog works on its controls. FALSE from it
  // means the handler has placed the focus itself.
  if (OnInitDialog()) dialog->FocusFirstTabStop();
  const int result = dialog->RunModal();

  // Sent while the window is still attached, so a handler can still read the controls.
  SendMessage(WM_DESTROY);
  // The main window setting lasts as long as the window.
  if (CWinThread* thread = AfxGetThread(); thread && thread->m_pMainWnd == this) thread->m_pMainWnd = nullptr;
  // The raw pointer dialog must not be used past this point.
  AttachImpl(nullptr);
  return result;
}

void CDialog::EndDialog(int nResult) {
  if (QtDialogImpl* dialog = AfxDialogImplOf(this)) dialog->End(nResult);
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  // A failed validation leaves the dialog open.
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }
