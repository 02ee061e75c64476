// CCmdTarget: a class that receives commands and messages through its message map.
#pragma once

#include "afx/core/afxmsgmap.h"
#include "afx/core/cobject.h"

class CCmdTarget : public CObject {
 public:
  ~CCmdTarget() override = default;

  // Routes a command (WM_COMMAND with nCode, from control or menu nID) to this object's map.
  // TRUE when a handler ran. pExtra and pHandlerInfo are accepted for the library's form.
  virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra = nullptr, void* pHandlerInfo = nullptr);

 protected:
  CCmdTarget() = default;
  static const AFX_MSGMAP* GetThisMessageMap();
  virtual const AFX_MSGMAP* GetMessageMap() const;
};

// Calls an entry's handler on pTarget with the message's parameters; the result of handlers
// that give one (WM_QUERYDRAGICON, ON_MESSAGE), else 0.
LRESULT AfxCallMessageEntry(CCmdTarget* pTarget, const AFX_MSGMAP_ENTRY* pEntry, UINT nID, WPARAM wParam, LPARAM lParam);
