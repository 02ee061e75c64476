/*
 * Examines and deletes files by path through POSIX calls, without opening them. The status query
 * reports failure by returning FALSE. Deletion throws a heap-allocated exception that carries the
 * errno and the path.
 */
#include "afx/core/cfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

BOOL CFile::GetStatus(LPCSTR lpszFileName, CFileStatus& rStatus) {
  // Cleared first, so a FALSE return leaves zeros and not the data of an earlier file.
  rStatus = CFileStatus{};
  if (lpszFileName == nullptr || *lpszFileName == '\0') return FALSE;
  struct stat st {};
  int rc;
  do {
    rc = ::stat(lpszFileName, &st);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return FALSE;

  rStatus.m_size = static_cast<ULONGLONG>(st.st_size);
  rStatus.m_ctime = st.st_ctime;
  rStatus.m_mtime = st.st_mtime;
  rStatus.m_atime = st.st_atime;
  BYTE attr = 0;
  if (S_ISDIR(st.st_mode)) attr |= directory;
  // Only EACCES sets the bit; a read-only file system gives EROFS and leaves it clear.
  if (::access(lpszFileName, W_OK) != 0 && errno == EACCES) attr |= readOnly;
  rStatus.m_attribute = attr;

  char resolved[PATH_MAX];
  const char* full = ::realpath(lpszFileName, resolved) ? resolved : lpszFileName;
  const size_t n = std::min(std::strlen(full), sizeof rStatus.m_szFullName - 1);
  std::memcpy(rStatus.m_szFullName, full, n);
  rStatus.m_szFullName[n] = '\0';
  return TRUE;
}

void CFile::Remove(LPCSTR lpszFileName) {
  if (lpszFileName == nullptr || *lpszFileName == '\0')
    throw new CFileException(CFileException::badPath, ENOENT, lpszFileName);
  if (::unlink(lpszFileName) != 0) {
    // Saved at once, because the allocation and string copy below may change errno.
    const LONG err = errno;
    throw new CFileException(CFileException::OsErrorToException(err), err, lpszFileName);
  }
}
