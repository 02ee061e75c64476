// CWndImpl: the window system's half of a CWnd. The class library's window layer gives each
// window it creates one; a CWnd without one (a console front end's stand-in window, or a
// window not yet created) keeps its state in the CWnd itself.
#pragma once

#include "afx/core/cstring.h"

class CWndImpl {
 public:
  virtual ~CWndImpl() = default;
  // The window's text: a title bar, a button's label, an edit box's content.
  virtual void SetText(const CString& text) = 0;
  virtual CString GetText() const = 0;
};
