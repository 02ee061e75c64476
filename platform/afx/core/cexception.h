// The library's exceptions. As in the original library they are thrown as pointers and the
// catcher deletes them:
//
//   try { CFile::Remove(path); } catch (CFileException* e) { e->Delete(); }
#pragma once

#include "afx/core/cobject.h"
#include "afx/core/cstring.h"

class CException : public CObject {
 public:
  explicit CException(BOOL bAutoDelete = TRUE) : m_bAutoDelete(bAutoDelete) {}
  ~CException() override = default;
  // Frees a heap-allocated exception; the catch handler calls it once.
  virtual void Delete();
  // Copies the message (at most nMaxError bytes with the terminator) into lpszError.
  virtual BOOL GetErrorMessage(LPSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const;

 protected:
  BOOL m_bAutoDelete;
};

class CFileException : public CException {
 public:
  enum {
    none,
    genericException,
    fileNotFound,
    badPath,
    tooManyOpenFiles,
    accessDenied,
    invalidFile,
    removeCurrentDir,
    directoryFull,
    badSeek,
    hardIO,
    sharingViolation,
    lockViolation,
    diskFull,
    endOfFile
  };

  explicit CFileException(int cause = none, LONG lOsError = -1, LPCSTR lpszFileName = nullptr)
      : m_cause(cause), m_lOsError(lOsError), m_strFileName(lpszFileName) {}

  // Maps an errno value to one of the causes above.
  static int OsErrorToException(LONG lOsError);

  BOOL GetErrorMessage(LPSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const override;

  int m_cause;
  LONG m_lOsError;  // the errno of the failed call
  CString m_strFileName;
};
