/*
 * Implements a byte string on top of std::string, with null pointers read as empty text in
 * comparisons and concatenation. Positions and counts outside the text are clamped or answered
 * with an empty string or -1, so the std::string calls beneath do not throw for them. Case folding
 * and trimming handle ASCII only, which leaves the bytes of multi-byte UTF-8 characters unchanged.
 */
#include "afx/core/cstring.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "afx/core/resources.h"

void CString::Format(const char* lpszFormat, ...) {
  va_list args;
  va_start(args, lpszFormat);
  FormatV(lpszFormat, args);
  va_end(args);
}

void CString::FormatV(const char* lpszFormat, va_list args) {
  // Measure first, then write into a buffer of exactly that size.
  va_list measure;
  // The measuring pass uses up its argument list, so it works on a copy and args stays fresh for
  // the second pass.
  va_copy(measure, args);
  const int n = std::vsnprintf(nullptr, 0, lpszFormat, measure);
  va_end(measure);
  if (n < 0) {
    m_str.clear();
    return;
  }
  // The extra byte is for the terminator vsnprintf writes: "%d kHz" with 44 measures 6, gets 7
  // bytes and is cut back to 6.
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), lpszFormat, args);
  out.resize(static_cast<size_t>(n));
  // Replaced last, so an argument may point into this string's own text.
  m_str = std::move(out);
}

BOOL CString::LoadString(UINT nID) {
  const char* text = AfxFindString(nID);
  m_str = text ? text : "";
  // An entry with empty text also counts as not found.
  return text != nullptr && *text != '\0';
}

int CString::Compare(const char* psz) const { return std::strcmp(m_str.c_str(), psz ? psz : ""); }

static unsigned char FoldAscii(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

int CString::CompareNoCase(const char* psz) const {
  const unsigned char* a = reinterpret_cast<const unsigned char*>(m_str.c_str());
  const unsigned char* b = reinterpret_cast<const unsigned char*>(psz ? psz : "");
  for (;; ++a, ++b) {
    // Bytes are compared unsigned, so those from 0x80 up sort after ASCII. The terminator takes
    // part as 0, which makes "ab" less than "ABC".
    const int ca = FoldAscii(*a), cb = FoldAscii(*b);
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
}

CString CString::Left(int nCount) const {
  if (nCount <= 0) return CString();
  return CString(m_str.substr(0, static_cast<size_t>(nCount)));
}

// The full length is more than what remains after nFirst; substr stops at the end.
CString CString::Mid(int nFirst) const { return Mid(nFirst, GetLength()); }

CString CString::Mid(int nFirst, int nCount) const {
  // A negative start moves to 0 without shortening the count: Mid(-2, 3) of "abcdef" gives "abc".
  if (nFirst < 0) nFirst = 0;
  if (nCount <= 0 || nFirst >= GetLength()) return CString();
  return CString(m_str.substr(static_cast<size_t>(nFirst), static_cast<size_t>(nCount)));
}

CString CString::Right(int nCount) const {
  if (nCount <= 0) return CString();
  if (nCount >= GetLength()) return *this;
  return CString(m_str.substr(m_str.size() - static_cast<size_t>(nCount)));
}

int CString::Find(char ch, int nStart) const {
  // A start equal to the length is allowed: a byte is not found there, but an empty substring
  // matches at that position.
  if (nStart < 0 || nStart > GetLength()) return -1;
  const size_t pos = m_str.find(ch, static_cast<size_t>(nStart));
  return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

int CString::Find(const char* pszSub, int nStart) const {
  if (pszSub == nullptr || nStart < 0 || nStart > GetLength()) return -1;
  const size_t pos = m_str.find(pszSub, static_cast<size_t>(nStart));
  return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

int CString::ReverseFind(char ch) const {
  const size_t pos = m_str.rfind(ch);
  return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

void CString::MakeUpper() {
  for (char& c : m_str)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

void CString::MakeLower() {
  for (char& c : m_str) c = static_cast<char>(FoldAscii(static_cast<unsigned char>(c)));
}

static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

void CString::TrimLeft() {
  size_t i = 0;
  while (i < m_str.size() && IsSpace(m_str[i])) ++i;
  m_str.erase(0, i);
}

void CString::TrimRight() {
  while (!m_str.empty() && IsSpace(m_str.back())) m_str.pop_back();
}

int CString::Replace(const char* pszOld, const char* pszNew) {
  // An empty pattern would match at every position and the loop would not end.
  if (pszOld == nullptr || *pszOld == '\0') return 0;
  // Copied first, because either pointer may refer to this string's buffer, which the loop
  // rewrites.
  const std::string from(pszOld), to(pszNew ? pszNew : "");
  int count = 0;
  // The search resumes after the inserted text, so replacements are not searched again: "a" to
  // "aa" in "aba" gives "aabaa" and a count of 2.
  for (size_t pos = m_str.find(from); pos != std::string::npos; pos = m_str.find(from, pos + to.size())) {
    m_str.replace(pos, from.size(), to);
    ++count;
  }
  return count;
}

char* CString::GetBuffer(int nMinBufLength) {
  const size_t want = nMinBufLength > 0 ? static_cast<size_t>(nMinBufLength) : 0;
  // Grows with NULs and never shrinks. Until ReleaseBuffer is called, GetLength counts the padding
  // too, and a change to the string may invalidate the pointer.
  if (m_str.size() < want) m_str.resize(want, '\0');
  return m_str.data();
}

// A negative length cuts at the first NUL. A length beyond the current size leaves the string as
// it is.
void CString::ReleaseBuffer(int nNewLength) {
  if (nNewLength < 0)
    m_str.resize(std::strlen(m_str.c_str()));
  else if (static_cast<size_t>(nNewLength) <= m_str.size())
    m_str.resize(static_cast<size_t>(nNewLength));
}

CString operator+(const CString& a, const CString& b) { return CString(a.str() + b.str()); }
CString operator+(const CString& a, const char* b) { return CString(a.str() + (b ? b : "")); }
CString operator+(const char* a, const CString& b) { return CString((a ? a : "") + b.str()); }
CString operator+(const CString& a, char b) { return CString(a.str() + b); }
CString operator+(char a, const CString& b) { return CString(a + b.str()); }

bool operator==(const CString& a, const CString& b) { return a.str() == b.str(); }
// Compares up to the first NUL, and null equals an empty string; the overload for two CStrings
// compares the full length.
bool operator==(const CString& a, const char* b) { return a.Compare(b) == 0; }
bool operator==(const char* a, const CString& b) { return b.Compare(a) == 0; }
bool operator!=(const CString& a, const CString& b) { return !(a == b); }
bool operator!=(const CString& a, const char* b) { return !(a == b); }
bool operator!=(const char* a, const CString& b) { return !(a == b); }
bool operator<(const CString& a, const CString& b) { return a.str() < b.str(); }
