#include "afx/core/cwnd.h"

CWnd::CWnd() = default;

CWnd::~CWnd() = default;

void CWnd::SetWindowText(LPCSTR lpszString) {
  m_strText = lpszString;
  if (m_pImpl) m_pImpl->SetText(m_strText);
}

void CWnd::GetWindowText(CString& rString) const { rString = GetWindowText(); }

CString CWnd::GetWindowText() const { return m_pImpl ? m_pImpl->GetText() : m_strText; }

int CWnd::GetWindowTextLength() const { return GetWindowText().GetLength(); }

void CWnd::AttachImpl(std::unique_ptr<CWndImpl> impl) { m_pImpl = std::move(impl); }
