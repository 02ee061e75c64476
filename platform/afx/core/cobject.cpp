/*
 * Gives the class hierarchy its root class record and do-nothing defaults.
 */
#include "afx/core/cobject.h"

const CRuntimeClass CObject::classCObject = {"CObject", sizeof(CObject), 0xFFFF, nullptr};

const CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

void CObject::Serialize(CArchive&) {}

void CObject::AssertValid() const {}

void CObject::Dump(CDumpContext&) const {}

BOOL CObject::IsKindOf(const CRuntimeClass* pClass) const {
  // Compares record addresses, not names, and ends at the root's null base.
  for (const CRuntimeClass* c = GetRuntimeClass(); c != nullptr; c = c->m_pBaseClass)
    if (c == pClass) return TRUE;
  return FALSE;
}
