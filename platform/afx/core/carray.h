// CArray: the library's growable array. Indices are int, counted from 0; an index out of
// range is the caller's error (checked by an assert only, as the original library does).
//
//   class CCodecEntry : public CArray<CFormatEntry*, CFormatEntry*> { ... };
//   entry.Add(pFormat);  CFormatEntry* f = entry[0];
#pragma once

#include <cassert>
#include <cstddef>
#include <vector>

#include "afx/core/cobject.h"

template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray : public CObject {
 public:
  CArray() = default;
  CArray(const CArray&) = delete;
  CArray& operator=(const CArray&) = delete;
  ~CArray() override = default;

  int GetSize() const { return static_cast<int>(m_data.size()); }
  INT_PTR GetCount() const { return static_cast<INT_PTR>(m_data.size()); }
  BOOL IsEmpty() const { return m_data.empty(); }
  int GetUpperBound() const { return GetSize() - 1; }

  // New elements are value-initialised (null for pointers). nGrowBy is accepted for
  // compatibility; growth is geometric.
  void SetSize(int nNewSize, int /*nGrowBy*/ = -1) {
    assert(nNewSize >= 0);
    if (nNewSize == 0)
      RemoveAll();
    else
      m_data.resize(static_cast<size_t>(nNewSize));
  }
  void FreeExtra() { m_data.shrink_to_fit(); }
  // Empties the array and frees its storage.
  void RemoveAll() { std::vector<TYPE>().swap(m_data); }

  const TYPE& GetAt(int nIndex) const { return m_data[Checked(nIndex)]; }
  TYPE& GetAt(int nIndex) { return m_data[Checked(nIndex)]; }
  void SetAt(int nIndex, ARG_TYPE newElement) { m_data[Checked(nIndex)] = newElement; }
  TYPE& ElementAt(int nIndex) { return m_data[Checked(nIndex)]; }
  const TYPE* GetData() const { return m_data.data(); }
  TYPE* GetData() { return m_data.data(); }

  void SetAtGrow(int nIndex, ARG_TYPE newElement) {
    assert(nIndex >= 0);
    if (nIndex >= GetSize()) {
      TYPE copy = newElement;  // the argument may refer into the storage about to move
      m_data.resize(static_cast<size_t>(nIndex) + 1);
      m_data[static_cast<size_t>(nIndex)] = std::move(copy);
    } else {
      m_data[static_cast<size_t>(nIndex)] = newElement;
    }
  }
  // Appends at the end; returns the new element's index.
  INT_PTR Add(ARG_TYPE newElement) {
    m_data.push_back(newElement);
    return static_cast<INT_PTR>(m_data.size()) - 1;
  }
  INT_PTR Append(const CArray& src) {
    const INT_PTR first = GetCount();
    m_data.insert(m_data.end(), src.m_data.begin(), src.m_data.end());
    return first;
  }
  void Copy(const CArray& src) {
    if (&src != this) m_data = src.m_data;
  }
  void InsertAt(int nIndex, ARG_TYPE newElement, int nCount = 1) {
    assert(nIndex >= 0 && nCount >= 0);
    TYPE copy = newElement;
    if (nIndex >= GetSize()) m_data.resize(static_cast<size_t>(nIndex));
    m_data.insert(m_data.begin() + nIndex, static_cast<size_t>(nCount), copy);
  }
  void RemoveAt(int nIndex, int nCount = 1) {
    assert(nIndex >= 0 && nCount >= 0 && nIndex + nCount <= GetSize());
    m_data.erase(m_data.begin() + nIndex, m_data.begin() + nIndex + nCount);
  }

  const TYPE& operator[](int nIndex) const { return GetAt(nIndex); }
  TYPE& operator[](int nIndex) { return ElementAt(nIndex); }

 private:
  size_t Checked(int nIndex) const {
    assert(nIndex >= 0 && nIndex < GetSize());
    return static_cast<size_t>(nIndex);
  }

  std::vector<TYPE> m_data;
};
