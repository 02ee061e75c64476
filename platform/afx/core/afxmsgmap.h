// Message maps: each class that handles messages declares DECLARE_MESSAGE_MAP() and lists its
// handlers in its .cpp:
//
//   BEGIN_MESSAGE_MAP(CMyDialog, CDialog)
//     ON_WM_SYSCOMMAND()
//     ON_BN_CLICKED(IDC_BROWSE, OnBrowse)
//   END_MESSAGE_MAP()
//
// BEGIN_MESSAGE_MAP makes a static const table of {message, notification code, control id
// range, signature, handler} chained to the base class's table. Every entry kind fixes the
// handler's type: the macro converts &Class::member to that exact pointer-to-member type, so a
// handler with the wrong signature does not compile. The entry keeps the handler in the union
// member its signature names, and the dispatcher reads that same member.
#pragma once

#include "afx/core/afxtypes.h"

class CCmdTarget;


// The handler signatures an entry can carry.
enum AfxSig : UINT_PTR {
  AfxSig_end = 0,
  AfxSig_vv,   // void ()
  AfxSig_vwl,  // void (UINT, LPARAM)
  AfxSig_hv,   // HCURSOR ()   (WM_QUERYDRAGICON)
  AfxSig_lwl,  // LRESULT (WPARAM, LPARAM)   (ON_MESSAGE)
  AfxSig_vw,   // void (UINT)  (ON_COMMAND_RANGE: the command id)
};

using AFX_PMSG = void (CCmdTarget::*)();
using AFX_PMSG_vwl = void (CCmdTarget::*)(UINT, LPARAM);
using AFX_PMSG_hv = HCURSOR (CCmdTarget::*)();
using AFX_PMSG_lwl = LRESULT (CCmdTarget::*)(WPARAM, LPARAM);
using AFX_PMSG_vw = void (CCmdTarget::*)(UINT);

union AFX_PMSG_ANY {
  AFX_PMSG vv;
  AFX_PMSG_vwl vwl;
  AFX_PMSG_hv hv;
  AFX_PMSG_lwl lwl;
  AFX_PMSG_vw vw;
};

struct AFX_MSGMAP_ENTRY {
  UINT nMessage;  // WM_COMMAND, WM_PAINT, ...
  UINT nCode;     // notification code (WM_COMMAND), else 0
  UINT nID;       // first control or command id, else 0
  UINT nLastID;   // last id of the range
  UINT_PTR nSig;  // AfxSig: which member of pfn holds the handler
  AFX_PMSG_ANY pfn;
};

struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();  // null for the root
  const AFX_MSGMAP_ENTRY* lpEntries;     // ends with an AfxSig_end entry
};

// Finds the first entry for (message, code, id) in the map and its bases; null if none.
const AFX_MSGMAP_ENTRY* AfxFindMessageEntry(const AFX_MSGMAP* pMap, UINT nMessage, UINT nCode, UINT nID);

#define DECLARE_MESSAGE_MAP()                   \
 protected:                                     \
  static const AFX_MSGMAP* GetThisMessageMap(); \
  const AFX_MSGMAP* GetMessageMap() const override;

// The map macros are laid out as the table entries they expand to; the formatter keeps out.
// clang-format off
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                  \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                             \
    using ThisClass [[maybe_unused]] = theClass;                                \
    using TheBaseClass = baseClass;                                             \
    static const AFX_MSGMAP_ENTRY _messageEntries[] = {
#define END_MESSAGE_MAP()                                                          \
  {0, 0, 0, 0, AfxSig_end, {.vv = nullptr}}                                                \
  }                                                                                \
  ;                                                                                \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
  return &messageMap;                                                              \
  }

#define AFX_STORE_PMSG(sig, type, fn) {.sig = static_cast<type>(fn)}

// Commands and control notifications (WM_COMMAND): void handler().
#define ON_COMMAND(id, memberFxn) \
  {WM_COMMAND, 0, static_cast<UINT>(id), static_cast<UINT>(id), AfxSig_vv, AFX_STORE_PMSG(vv, AFX_PMSG, &ThisClass::memberFxn)},
#define ON_COMMAND_RANGE(id, idLast, memberFxn)                                            \
  {WM_COMMAND, 0, static_cast<UINT>(id), static_cast<UINT>(idLast), AfxSig_vw, \
   AFX_STORE_PMSG(vw, AFX_PMSG_vw, &ThisClass::memberFxn)},
#define ON_CONTROL(wNotifyCode, id, memberFxn)                                            \
  {WM_COMMAND, static_cast<UINT>(wNotifyCode), static_cast<UINT>(id), static_cast<UINT>(id), AfxSig_vv, \
   AFX_STORE_PMSG(vv, AFX_PMSG, &ThisClass::memberFxn)},
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_BN_DOUBLECLICKED(id, memberFxn) ON_CONTROL(BN_DOUBLECLICKED, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LBN_SELCHANGE, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(LBN_DBLCLK, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)

// Window messages with the framework's fixed handler names (declared in CWnd).
#define ON_WM_SYSCOMMAND() \
  {WM_SYSCOMMAND, 0, 0, 0, AfxSig_vwl, AFX_STORE_PMSG(vwl, AFX_PMSG_vwl, &ThisClass::OnSysCommand)},
#define ON_WM_PAINT() {WM_PAINT, 0, 0, 0, AfxSig_vv, AFX_STORE_PMSG(vv, AFX_PMSG, &ThisClass::OnPaint)},
#define ON_WM_QUERYDRAGICON() \
  {WM_QUERYDRAGICON, 0, 0, 0, AfxSig_hv, AFX_STORE_PMSG(hv, AFX_PMSG_hv, &ThisClass::OnQueryDragIcon)},
#define ON_WM_CLOSE() {WM_CLOSE, 0, 0, 0, AfxSig_vv, AFX_STORE_PMSG(vv, AFX_PMSG, &ThisClass::OnClose)},
#define ON_WM_DESTROY() {WM_DESTROY, 0, 0, 0, AfxSig_vv, AFX_STORE_PMSG(vv, AFX_PMSG, &ThisClass::OnDestroy)},
// Any message: LRESULT handler(WPARAM, LPARAM).
#define ON_MESSAGE(message, memberFxn) \
  {static_cast<UINT>(message), 0, 0, 0, AfxSig_lwl, AFX_STORE_PMSG(lwl, AFX_PMSG_lwl, &ThisClass::memberFxn)},
// clang-format on
