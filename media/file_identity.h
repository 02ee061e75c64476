// File-system questions the encoding job asks before it touches the destination.
#pragma once

// True when both names reach the same existing file (same device and inode), whatever the
// spelling: a symbolic link or a hard link to the source counts as the source.
bool IsSameExistingFile(const char* pathA, const char* pathB);
