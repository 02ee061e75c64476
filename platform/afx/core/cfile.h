// CFile: the file operations the program uses, by name: status and deletion.
//
//   CFileStatus st;
//   if (CFile::GetStatus(path, st)) bytes = st.m_size;
#pragma once

#include <ctime>

#include "afx/core/cexception.h"

constexpr int AFX_MAX_PATH = 4096;

struct CFileStatus {
  std::time_t m_ctime = 0;  // status change time
  std::time_t m_mtime = 0;  // last modification
  std::time_t m_atime = 0;  // last access
  ULONGLONG m_size = 0;     // bytes, 64-bit
  BYTE m_attribute = 0;     // CFile::Attribute bits
  char m_szFullName[AFX_MAX_PATH] = {};
};

class CFile : public CObject {
 public:
  enum Attribute {
    normal = 0x00,
    readOnly = 0x01,
    hidden = 0x02,
    system = 0x04,
    volume = 0x08,
    directory = 0x10,
    archive = 0x20
  };

  // Fills rStatus for the named file (symbolic links followed). FALSE when it cannot be
  // examined: missing, unreachable, or an empty name.
  static BOOL GetStatus(LPCSTR lpszFileName, CFileStatus& rStatus);
  // Deletes the named file; a symbolic link is removed itself, not its target. A directory
  // is not removed. Throws CFileException* on failure.
  static void Remove(LPCSTR lpszFileName);
};
