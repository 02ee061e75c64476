// CObject: the root of the class library's hierarchy. Its virtual operations come in the
// library's fixed order: GetRuntimeClass, the destructor, Serialize, AssertValid, Dump.
#pragma once

#include "afx/core/afxtypes.h"

class CArchive;
class CDumpContext;
class CObject;

// The run-time class record: the class's name, its size and its base class's record.
struct CRuntimeClass {
  const char* m_lpszClassName;
  int m_nObjectSize;
  UINT m_wSchema;
  const CRuntimeClass* m_pBaseClass;
};

class CObject {
 public:
  virtual const CRuntimeClass* GetRuntimeClass() const;
  virtual ~CObject() = default;
  // Serialisation through an archive; no class of this program stores itself, so the base
  // does nothing.
  virtual void Serialize(CArchive& ar);
  // Diagnostics hooks: empty in this library.
  virtual void AssertValid() const;
  virtual void Dump(CDumpContext& dc) const;

  BOOL IsKindOf(const CRuntimeClass* pClass) const;

  static const CRuntimeClass classCObject;

 protected:
  CObject() = default;
  CObject(const CObject&) = default;
  CObject& operator=(const CObject&) = default;
};
