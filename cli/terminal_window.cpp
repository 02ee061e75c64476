#include "terminal_window.h"

#include <cstring>
#include <string>

#include <unistd.h>

namespace {
// A message box may hold several lines; on the terminal it is one.
std::string OneLine(const char* text) {
  std::string s(text ? text : "");
  for (char& c : s)
    if (c == '\n' || c == '\r') c = ' ';
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}
}  // namespace

CTerminalWindow::CTerminalWindow(std::FILE* out) : m_pOut(out), m_bTerminal(::isatty(::fileno(out)) == 1) {}

CTerminalWindow::~CTerminalWindow() { FinishLine(); }

void CTerminalWindow::SetWindowText(LPCSTR lpszString) {
  CWnd::SetWindowText(lpszString);
  if (std::strcmp(lpszString, "Complete") == 0) m_bComplete = true;
  if (m_bTerminal) {
    // Back to the line's start, the text, then clear what a longer earlier text left.
    std::fprintf(m_pOut, "\r%s\x1b[K", lpszString);
    m_bLineOpen = true;
  } else {
    std::fprintf(m_pOut, "%s\n", lpszString);
  }
  std::fflush(m_pOut);
}

int CTerminalWindow::ShowMessage(LPCSTR lpszText) {
  FinishLine();
  ++m_nMessages;
  std::fprintf(m_pOut, "sonafex-cli: %s\n", OneLine(lpszText).c_str());
  std::fflush(m_pOut);
  return IDOK;
}

void CTerminalWindow::FinishLine() {
  if (!m_bLineOpen) return;
  std::fputc('\n', m_pOut);
  std::fflush(m_pOut);
  m_bLineOpen = false;
}
