/*
 * Turns failed system calls into exceptions a handler can inspect: an errno value is mapped to one
 * of the library's causes, and the message is built only when asked for. The base class has no
 * message and answers FALSE with an empty buffer. File exceptions combine the stored name with the
 * system's error text and pass the result through one bounded copy.
 */
#include "afx/core/cexception.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

// The original library's convention: exceptions are created with new and freed by the
// handler through Delete, so this is the one place that frees them.
void CException::Delete() {
  // With m_bAutoDelete set, the object is gone after this call, so the handler must not touch it
  // again.
  if (m_bAutoDelete) delete this;
}

static BOOL CopyMessage(const CString& text, LPSTR lpszError, UINT nMaxError) {
  if (lpszError == nullptr || nMaxError == 0) return FALSE;
  // One byte is kept for the terminator: with nMaxError 8 and a 20-byte text, 7 bytes are copied
  // and the NUL goes to index 7.
  const size_t n = std::min<size_t>(static_cast<size_t>(text.GetLength()), nMaxError - 1);
  std::memcpy(lpszError, text.GetString(), n);
  lpszError[n] = '\0';
  return TRUE;
}

BOOL CException::GetErrorMessage(LPSTR lpszError, UINT nMaxError, UINT* pnHelpContext) const {
  if (pnHelpContext) *pnHelpContext = 0;
  if (lpszError && nMaxError) *lpszError = '\0';
  return FALSE;
}

int CFileException::OsErrorToException(LONG lOsError) {
  switch (lOsError) {
    case 0: return none;
    case ENOENT: return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return badPath;
    case EMFILE:
    case ENFILE: return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return accessDenied;
    case EBADF: return invalidFile;
    case EBUSY:
    case ETXTBSY: return sharingViolation;
    case ENOSPC:
    case EDQUOT: return diskFull;
    case EIO: return hardIO;
    case ESPIPE: return badSeek;
    default: return genericException;
  }
}

BOOL CFileException::GetErrorMessage(LPSTR lpszError, UINT nMaxError, UINT* pnHelpContext) const {
  if (pnHelpContext) *pnHelpContext = 0;
  CString text;
  // The constructor's default of -1 is no errno value, so only positive codes reach strerror.
  const char* reason = m_lOsError > 0 ? std::strerror(static_cast<int>(m_lOsError)) : "unknown error";
  if (m_strFileName.IsEmpty())
    text = reason;
  else
    text.Format("%s: %s", m_strFileName.GetString(), reason);
  return CopyMessage(text, lpszError, nMaxError);
}
