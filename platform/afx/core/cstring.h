// CString: the library's 8-bit string. Text is UTF-8; lengths and positions count bytes.
//
//   CString label;
//   label.Format("%s - %d kHz", "Stereo", 44);
//   SetWindowText(label);   // converts to const char*
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

#include "afx/core/afxtypes.h"

class CString {
 public:
  CString() = default;
  CString(const char* psz) : m_str(psz ? psz : "") {}
  CString(const char* pch, int nLength) : m_str(pch ? std::string(pch, nLength > 0 ? nLength : 0) : "") {}
  CString(char ch, int nRepeat = 1) : m_str(nRepeat > 0 ? nRepeat : 0, ch) {}
  CString(const std::string& s) : m_str(s) {}
  CString(std::string&& s) : m_str(std::move(s)) {}
  CString(const CString&) = default;
  CString(CString&&) noexcept = default;
  CString& operator=(const CString&) = default;
  CString& operator=(CString&&) noexcept = default;
  CString& operator=(const char* psz) {
    m_str = psz ? psz : "";
    return *this;
  }
  CString& operator=(char ch) {
    m_str.assign(1, ch);
    return *this;
  }
  ~CString() = default;

  operator LPCSTR() const { return m_str.c_str(); }
  LPCSTR GetString() const { return m_str.c_str(); }
  const std::string& str() const { return m_str; }
  int GetLength() const { return static_cast<int>(m_str.size()); }
  BOOL IsEmpty() const { return m_str.empty(); }
  void Empty() { m_str.clear(); }

  char GetAt(int nIndex) const { return m_str[static_cast<size_t>(nIndex)]; }
  char operator[](int nIndex) const { return GetAt(nIndex); }
  void SetAt(int nIndex, char ch) { m_str[static_cast<size_t>(nIndex)] = ch; }

  CString& operator+=(const CString& s) {
    m_str += s.m_str;
    return *this;
  }
  CString& operator+=(const char* psz) {
    if (psz) m_str += psz;
    return *this;
  }
  CString& operator+=(char ch) {
    m_str += ch;
    return *this;
  }

  // printf-style formatting into this string, of any length.
  void Format(const char* lpszFormat, ...) __attribute__((format(printf, 2, 3)));
  void FormatV(const char* lpszFormat, va_list args);

  // Loads a string from the program's string table; FALSE (and empty text) if there is none.
  BOOL LoadString(UINT nID);

  int Compare(const char* psz) const;
  // Compares with ASCII letters folded to one case; other bytes compare as they are.
  int CompareNoCase(const char* psz) const;

  CString Left(int nCount) const;
  CString Mid(int nFirst) const;
  CString Mid(int nFirst, int nCount) const;
  CString Right(int nCount) const;
  // Positions of a byte or a substring, -1 when absent.
  int Find(char ch, int nStart = 0) const;
  int Find(const char* pszSub, int nStart = 0) const;
  int ReverseFind(char ch) const;

  void MakeUpper();
  void MakeLower();
  void TrimLeft();
  void TrimRight();
  int Replace(const char* pszOld, const char* pszNew);

  // Raw access for functions that fill a character buffer: GetBuffer gives room for at least
  // nMinBufLength bytes plus the terminator; ReleaseBuffer takes the length (-1: up to the NUL).
  char* GetBuffer(int nMinBufLength);
  void ReleaseBuffer(int nNewLength = -1);

 private:
  std::string m_str;
};

CString operator+(const CString& a, const CString& b);
CString operator+(const CString& a, const char* b);
CString operator+(const char* a, const CString& b);
CString operator+(const CString& a, char b);
CString operator+(char a, const CString& b);

bool operator==(const CString& a, const CString& b);
bool operator==(const CString& a, const char* b);
bool operator==(const char* a, const CString& b);
bool operator!=(const CString& a, const CString& b);
bool operator!=(const CString& a, const char* b);
bool operator!=(const char* a, const CString& b);
bool operator<(const CString& a, const CString& b);
