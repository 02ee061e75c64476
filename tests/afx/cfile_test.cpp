/*
 * Checks CFile's static status and remove calls, and the exception that a failed removal throws,
 * against real files in a temporary directory. GetStatus reports failure by its return value,
 * while Remove throws a CFileException pointer that the catching code must release with Delete.
 * The two treat symbolic links differently: status follows a link to its target, removal acts on
 * the link itself.
 */
#include "afx/core/cfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "temp_dir.h"

namespace {

// The stream is a temporary, so the file is flushed and closed by the end of the statement.
void WriteFile(const std::string& path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }

// Creates a sparse file of the given size: no data blocks, only the length.
bool MakeSparse(const std::string& path, off_t size) {
  const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  if (fd < 0) return false;
  const bool ok = ::ftruncate(fd, size) == 0;
  // close comes first in the condition so the descriptor is released even when ftruncate failed.
  return ::close(fd) == 0 && ok;
}

class CFileStatusSize : public ::testing::TestWithParam<off_t> {};

TEST_P(CFileStatusSize, ReportsTheFullSixtyFourBitSize) {
  TempDir dir;
  const std::string path = dir.File("big.wav");
  ASSERT_TRUE(MakeSparse(path, GetParam()));
  CFileStatus st;
  ASSERT_TRUE(CFile::GetStatus(path.c_str(), st));
  EXPECT_EQ(st.m_size, static_cast<ULONGLONG>(GetParam()));
  EXPECT_EQ(st.m_attribute & CFile::directory, 0);
  EXPECT_NE(st.m_mtime, 0);
  // The full name comes back with links resolved, so it is compared with the canonical path, not
  // the one passed in.
  EXPECT_EQ(std::filesystem::path(st.m_szFullName), std::filesystem::canonical(path));
}

// The sizes straddle the 32-bit limit. 0xFFFFFFFF is the largest that fits; 0x100000000 would be
// cut to 0, and 5 GiB + 123 to 1073741947, if the size passed through 32 bits.
INSTANTIATE_TEST_SUITE_P(Sizes, CFileStatusSize,
                         ::testing::Values(off_t{0}, off_t{176000}, off_t{0xFFFFFFFF}, off_t{0x100000000},
                                           off_t{5} * 1024 * 1024 * 1024 + 123));

TEST(CFileGetStatus, FailsForWhatCannotBeExamined) {
  TempDir dir;
  CFileStatus st;
  // A value other than zero beforehand proves that a failed call resets the size instead of
  // leaving it untouched.
  st.m_size = 42;
  EXPECT_FALSE(CFile::GetStatus(dir.File("missing.wav").c_str(), st));
  EXPECT_EQ(st.m_size, 0u);
  EXPECT_FALSE(CFile::GetStatus("", st));
  EXPECT_FALSE(CFile::GetStatus(nullptr, st));
  const std::string dangling = dir.File("dangling");
  // The link itself exists, but its target does not, so following it fails.
  ASSERT_EQ(::symlink(dir.File("nowhere").c_str(), dangling.c_str()), 0);
  EXPECT_FALSE(CFile::GetStatus(dangling.c_str(), st));
}

TEST(CFileGetStatus, DirectoryIsMarked) {
  TempDir dir;
  CFileStatus st;
  ASSERT_TRUE(CFile::GetStatus(dir.path().c_str(), st));
  EXPECT_NE(st.m_attribute & CFile::directory, 0);
}

TEST(CFileRemove, RemovesAFile) {
  TempDir dir;
  const std::string path = dir.File("out.mp3");
  WriteFile(path, "data");
  CFile::Remove(path.c_str());
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(CFileRemove, RemovesTheLinkNotItsTarget) {
  TempDir dir;
  const std::string target = dir.File("target.wav");
  const std::string link = dir.File("link.wav");
  WriteFile(target, "keep me");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  CFile::Remove(link.c_str());
  EXPECT_FALSE(std::filesystem::is_symlink(link));
  EXPECT_TRUE(std::filesystem::exists(target));
}

// One failing removal: the name to use, whether to create a directory there first, and the
// portable cause and errno expected in the exception.
struct RemoveFailure {
  const char* name;
  bool makeDirectory;
  int cause;
  int osError;
};

void PrintTo(const RemoveFailure& c, std::ostream* os) { *os << c.name; }

class CFileRemoveFailure : public ::testing::TestWithParam<RemoveFailure> {};

TEST_P(CFileRemoveFailure, ThrowsAFileException) {
  TempDir dir;
  const std::string path = dir.File(GetParam().name);
  if (GetParam().makeDirectory) std::filesystem::create_directory(path);
  // The flag catches the case where Remove returns normally, in which the checks inside the
  // handler would silently not run.
  bool thrown = false;
  try {
    CFile::Remove(path.c_str());
  } catch (CFileException* e) {
    thrown = true;
    EXPECT_EQ(e->m_cause, GetParam().cause);
    EXPECT_EQ(e->m_lOsError, GetParam().osError);
    EXPECT_STREQ(e->m_strFileName, path.c_str());
    char text[512];
    EXPECT_TRUE(e->GetErrorMessage(text, sizeof text));
    EXPECT_NE(std::string(text).find(GetParam().name), std::string::npos);
    e->Delete();
  }
  EXPECT_TRUE(thrown);
  if (GetParam().makeDirectory) {
    EXPECT_TRUE(std::filesystem::is_directory(path));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CFileRemoveFailure,
                         ::testing::Values(RemoveFailure{"missing.mp3", false, CFileException::fileNotFound, ENOENT},
                                           RemoveFailure{"folder", true, CFileException::accessDenied, EISDIR}));

TEST(CFileRemove, EmptyNameThrows) {
  bool thrown = false;
  try {
    CFile::Remove("");
  } catch (CFileException* e) {
    thrown = true;
    EXPECT_EQ(e->m_cause, CFileException::badPath);
    e->Delete();
  }
  EXPECT_TRUE(thrown);
}

TEST(CFileException, ErrorMessageIsTruncatedToTheBuffer) {
  // This exception is a local object, so it needs no Delete. The four-byte buffer takes three
  // characters and the terminator, and the call still reports success.
  CFileException e(CFileException::fileNotFound, ENOENT, "abcdef");
  char small[4];
  EXPECT_TRUE(e.GetErrorMessage(small, sizeof small));
  EXPECT_STREQ(small, "abc");
}

}  // namespace
