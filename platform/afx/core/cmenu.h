// CMenu: a menu's items (the system menu the framework gives each dialog). Data only: the
// window layer shows it and sends the chosen item's id as a command.
//
//   CMenu* pSysMenu = GetSystemMenu(FALSE);
//   pSysMenu->AppendMenu(MF_SEPARATOR);
//   pSysMenu->AppendMenu(MF_STRING, IDM_ABOUT, "&About...");
#pragma once

#include <vector>

#include "afx/core/cobject.h"
#include "afx/core/cstring.h"

class CMenu : public CObject {
 public:
  struct Item {
    UINT flags;  // MF_STRING or MF_SEPARATOR, with MF_GRAYED / MF_DISABLED
    UINT_PTR id;
    CString text;
  };

  BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, LPCSTR lpszNewItem = nullptr);
  BOOL DeleteMenu(UINT nPosition, UINT nFlags);
  BOOL EnableMenuItem(UINT nIDEnableItem, UINT nEnable);
  UINT GetMenuItemCount() const;
  UINT GetMenuItemID(int nPos) const;  // (UINT)-1 for none, 0 for a separator
  int GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const;
  void RemoveAll();

  const std::vector<Item>& Items() const { return m_items; }
  HMENU GetSafeHmenu() const { return reinterpret_cast<HMENU>(const_cast<CMenu*>(this)); }

 private:
  int Position(UINT nItem, UINT nFlags) const;
  std::vector<Item> m_items;
};
