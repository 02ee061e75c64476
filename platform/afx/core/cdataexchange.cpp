/*
 * Moves values between a dialog's controls and variables, in the direction m_bSaveAndValidate
 * gives. Each exchange first finds its control, and reports a missing control or unusable text
 * through Fail.
 */
#include "afx/core/cdataexchange.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

#include "afx/core/cwnd.h"

CWnd* CDataExchange::PrepareCtrl(int nIDC) {
  CWnd* control = m_pDlgWnd ? m_pDlgWnd->GetDlgItem(nIDC) : nullptr;
  if (control == nullptr) Fail();
  // Null after a failure, so callers must test the result before using it.
  return control;
}

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value) {
  CWnd* control = pDX->PrepareEditCtrl(nIDC);
  if (control == nullptr) return;
  if (pDX->m_bSaveAndValidate)
    control->GetWindowText(value);
  else
    control->SetWindowText(value);
}

// Numbers: a text that is not a whole number in range fails the exchange and keeps the value.
template <class T>
static void ExchangeNumber(CDataExchange* pDX, int nIDC, T& value, const char* format) {
  CWnd* control = pDX->PrepareEditCtrl(nIDC);
  if (control == nullptr) return;
  if (!pDX->m_bSaveAndValidate) {
    CString text;
    text.Format(format, value);
    control->SetWindowText(text);
    return;
  }
  CString text = control->GetWindowText();
  text.TrimLeft();
  text.TrimRight();
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would reject
  // a good number.
  errno = 0;
  const long long parsed = std::strtoll(text, &end, 10);
  // Empty text needs its own test because end then already points at the terminator; "12a" stops
  // at the "a". For a UINT, "-1" parses but falls below the minimum of 0.
  if (text.IsEmpty() || *end != '\0' || errno == ERANGE ||
      parsed < static_cast<long long>(std::numeric_limits<T>::min()) ||
      parsed > static_cast<long long>(std::numeric_limits<T>::max())) {
    pDX->Fail();
    return;
  }
  value = static_cast<T>(parsed);
}

void DDX_Text(CDataExchange* pDX, int nIDC, int& value) { ExchangeNumber(pDX, nIDC, value, "%d"); }

void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value) { ExchangeNumber(pDX, nIDC, value, "%u"); }

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
  // Repeated exchanges must not attach the same control object twice.
  if (rControl.m_hWnd != nullptr) return;  // attached by an earlier exchange
  CWnd* dialog = pDX->m_pDlgWnd;
  if (dialog == nullptr || dialog->Impl() == nullptr || !dialog->Impl()->AttachDlgItem(nIDC, rControl)) pDX->Fail();
}
