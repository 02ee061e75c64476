/*
 * Keeps a menu as an ordered list of items that callers address by position or by command id.
 * Deleting, enabling and reading text first resolve the caller's number through one lookup, which
 * gives -1 when nothing matches. Positions shift down after a deletion, while ids stay the same.
 */
#include "afx/core/cmenu.h"

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCSTR lpszNewItem) {
  if (nFlags & MF_SEPARATOR)
    m_items.push_back(Item{nFlags, 0, CString()});
  else
    m_items.push_back(Item{nFlags, nIDNewItem, CString(lpszNewItem)});
  return TRUE;
}

// Separators are stored with id 0 and skipped here, so a search for id 0 cannot hit one; they are
// reachable by position only.
int CMenu::Position(UINT nItem, UINT nFlags) const {
  if (nFlags & MF_BYPOSITION) return nItem < m_items.size() ? static_cast<int>(nItem) : -1;
  for (size_t i = 0; i < m_items.size(); ++i)
    if (!(m_items[i].flags & MF_SEPARATOR) && m_items[i].id == nItem) return static_cast<int>(i);
  return -1;
}

BOOL CMenu::DeleteMenu(UINT nPosition, UINT nFlags) {
  const int pos = Position(nPosition, nFlags);
  if (pos < 0) return FALSE;
  m_items.erase(m_items.begin() + pos);
  return TRUE;
}

BOOL CMenu::EnableMenuItem(UINT nIDEnableItem, UINT nEnable) {
  const int pos = Position(nIDEnableItem, nEnable);
  // -1 means no such item, since 0 is a valid answer: the item was enabled before.
  if (pos < 0) return static_cast<BOOL>(-1);
  Item& item = m_items[static_cast<size_t>(pos)];
  const UINT previous = item.flags & (MF_GRAYED | MF_DISABLED);
  // Only the two state bits are taken from nEnable, so a lookup flag such as MF_BYPOSITION is not
  // stored in the item.
  item.flags = (item.flags & ~(MF_GRAYED | MF_DISABLED)) | (nEnable & (MF_GRAYED | MF_DISABLED));
  return static_cast<BOOL>(previous);
}

UINT CMenu::GetMenuItemCount() const { return static_cast<UINT>(m_items.size()); }

UINT CMenu::GetMenuItemID(int nPos) const {
  if (nPos < 0 || static_cast<size_t>(nPos) >= m_items.size()) return static_cast<UINT>(-1);
  return static_cast<UINT>(m_items[static_cast<size_t>(nPos)].id);
}

int CMenu::GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const {
  const int pos = Position(nIDItem, nFlags);
  rString.Empty();
  if (pos < 0) return 0;
  rString = m_items[static_cast<size_t>(pos)].text;
  return rString.GetLength();
}

void CMenu::RemoveAll() { m_items.clear(); }
