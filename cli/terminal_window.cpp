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

CTerminalWindow::CTerminalWindow(std::FILE* out, bool quiet)
    : m_pOut(out), m_bTerminal(::isatty(::fileno(out)) == 1), m_bQuiet(quiet) {}

CTerminalWindow::~CTerminalWindow() { FinishLine(); }

void CTerminalWindow::SetWindowText(LPCSTR lpszString) {
  CWnd::SetWindowText(lpszString);
  if (std::strcmp(lpszString, "Complete") == 0) m_bComplete = true;
  if (m_bGone || m_bQuiet) return;
  if (m_bTerminal) {
    // Back to the line's start, the text, then clear what a longer earlier text left.
    std::fprintf(m_pOut, "\r%s\x1b[K", lpszString);
    m_bLineOpen = true;
  } else {
    std::fprintf(m_pOut, "%s\n", lpszString);
  }
  Flush();
}

int CTerminalWindow::ShowMessage(LPCSTR lpszText) {
  FinishLine();
  ++m_nMessages;
  m_strLastMessage = OneLine(lpszText);
  if (m_bGone) return IDOK;
  std::fprintf(m_pOut, "sonafex-cli: %s\n", m_strLastMessage.c_str());
  Flush();
  return IDOK;
}

void CTerminalWindow::FinishLine() {
  if (!m_bLineOpen) return;
  m_bLineOpen = false;
  if (m_bGone) return;
  std::fputc('\n', m_pOut);
  Flush();
}

void CTerminalWindow::Flush() {
  // A write that fails once (a closed pipe, a full device) is not tried again.
  if (std::fflush(m_pOut) != 0 || std::ferror(m_pOut)) m_bGone = true;
}
