/*
 * Shows a message through one process-wide handler slot, or on standard error while the slot is
 * empty. Setting and reading the slot share a mutex.
 */
#include "afx/core/afxmsgbox.h"

#include <cstdio>
#include <mutex>
#include <utility>

#include "afx/core/resources.h"

namespace {

struct MessageBoxRoute {
  std::mutex lock;
  AfxMessageBoxHandler handler;
};

MessageBoxRoute& Route() {
  // Built on first use, so a handler can be installed even during static initialisation.
  static MessageBoxRoute route;
  return route;
}

}  // namespace

int AfxMessageBox(LPCSTR lpszText, UINT nType, UINT /*nIDHelp*/) {
  const char* text = lpszText ? lpszText : "";
  AfxMessageBoxHandler handler;
  {
    std::lock_guard guard(Route().lock);
    // The copy stays valid if another handler is installed while this one runs.
    handler = Route().handler;
  }
  // Called without the lock: a box may run a modal loop that shows another box.
  if (handler) return handler(text, nType);
  std::fprintf(stderr, "%s\n", text);
  std::fflush(stderr);
  return IDOK;
}

int AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp) {
  const char* text = AfxFindString(nIDPrompt);
  // An id without a string still shows a box, with empty text.
  return AfxMessageBox(text ? text : "", nType, nIDHelp);
}

AfxMessageBoxHandler AfxSetMessageBoxHandler(AfxMessageBoxHandler handler) {
  std::lock_guard guard(Route().lock);
  return std::exchange(Route().handler, std::move(handler));
}
