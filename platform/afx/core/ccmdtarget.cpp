/*
 * Turns a message into a handler call. The lookup walks the chained maps for an entry, and the
 * call goes through the pointer type that entry names. Commands enter at OnCmdMsg, which does both
 * steps.
 */
#include "afx/core/ccmdtarget.h"

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, AfxSig_end, {.vv = nullptr}}};
  static const AFX_MSGMAP map = {nullptr, &entries[0]};
  return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

const AFX_MSGMAP_ENTRY* AfxFindMessageEntry(const AFX_MSGMAP* pMap, UINT nMessage, UINT nCode, UINT nID) {
  // The derived class's table comes first, so its entry hides a base entry for the same message,
  // code and id.
  for (; pMap != nullptr; pMap = pMap->pfnGetBaseMap ? pMap->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = pMap->lpEntries; e->nSig != AfxSig_end; ++e) {
      if (e->nMessage == nMessage && e->nCode == nCode && e->nID <= nID && nID <= e->nLastID) return e;
    }
  }
  return nullptr;
}

// The signature must match the union member that was stored, since the call goes through that
// pointer type.
LRESULT AfxCallMessageEntry(CCmdTarget* pTarget, const AFX_MSGMAP_ENTRY* pEntry, UINT nID, WPARAM wParam, LPARAM lParam) {
  switch (pEntry->nSig) {
    case AfxSig_vv: (pTarget->*(pEntry->pfn.vv))(); return 0;
    case AfxSig_vwl: (pTarget->*(pEntry->pfn.vwl))(static_cast<UINT>(wParam), lParam); return 0;
    case AfxSig_hv: return reinterpret_cast<LRESULT>((pTarget->*(pEntry->pfn.hv))());
    case AfxSig_lwl: return (pTarget->*(pEntry->pfn.lwl))(wParam, lParam);
    case AfxSig_vw: (pTarget->*(pEntry->pfn.vw))(nID); return 0;
    default: return 0;
  }
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void*, void*) {
  // GetMessageMap is virtual, so the search starts at the object's own class.
  const AFX_MSGMAP_ENTRY* e = AfxFindMessageEntry(GetMessageMap(), WM_COMMAND, static_cast<UINT>(nCode), nID);
  // ON_COMMAND entries carry code 0, as menu commands and BN_CLICKED do: a button's click
  // reaches either form.
  if (e == nullptr) return FALSE;
  AfxCallMessageEntry(this, e, nID, 0, 0);
  return TRUE;
}
