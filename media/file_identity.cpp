/*
 * Compares two paths by what stat finds, not by their text.
 */
#include "media/file_identity.h"

#include <sys/stat.h>

bool IsSameExistingFile(const char* pathA, const char* pathB) {
  struct stat a {};
  struct stat b {};
  // A destination not yet created fails stat, so it counts as different.
  if (::stat(pathA, &a) != 0 || ::stat(pathB, &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
