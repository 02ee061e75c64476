// The destination file is made, linked and renamed relative to the folder it was opened in: a
// folder renamed away and replaced by a symbolic link while the job writes, or a link put at the
// destination's name meanwhile, cannot send the new file anywhere else. Each row runs with an
// unnamed temporary file (O_TMPFILE) and with a named one, as on file systems without them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "dshow/errors.h"
#include "filters/destination_file.h"
#include "hardening_files.h"

namespace {

using hardening::FingerprintOf;
using hardening::FolderNames;

constexpr char kBytes[] = "the new file's bytes";

struct SwapCase {
  const char* name;
  // Between Open and Commit, with the destination "jobs/out.wav" open.
  std::function<void(const TempDir&)> meanwhile;
  const char* landsAt;  // where the new file is found afterwards
};

void PrintTo(const SwapCase& c, std::ostream* os) { *os << c.name; }

const SwapCase kSwapCases[] = {
    {"FolderRenamedAndReplacedByALink",
     [](const TempDir& f) {
       ASSERT_EQ(::rename(f.File("jobs").c_str(), f.File("jobs.moved").c_str()), 0);
       ASSERT_EQ(::symlink("elsewhere", f.File("jobs").c_str()), 0);
     },
     "jobs.moved/out.wav"},
    {"NameReplacedByALink",
     [](const TempDir& f) { ASSERT_EQ(::symlink("../elsewhere/victim.wav", f.File("jobs/out.wav").c_str()), 0); },
     "jobs/out.wav"},
};

class DestinationFolder : public ::testing::TestWithParam<std::tuple<SwapCase, bool>> {};

TEST_P(DestinationFolder, TheNewFileLandsInTheFolderOpenFound) {
  const auto& [c, named] = GetParam();
  TempDir f;
  ASSERT_EQ(::mkdir(f.File("jobs").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(f.File("elsewhere").c_str(), 0755), 0);
  const std::string victim = f.Write("elsewhere/victim.wav", "somebody else's file");
  const hardening::Fingerprint victimBefore = FingerprintOf(victim);

  DestinationFile file;
  file.SetNamedTemporaryForTesting(named);
  ASSERT_EQ(file.Open(f.File("jobs/out.wav")), S_OK);
  c.meanwhile(f);
  ASSERT_EQ(::write(file.Fd(), kBytes, sizeof kBytes - 1), static_cast<ssize_t>(sizeof kBytes - 1));
  ASSERT_EQ(file.Commit(), S_OK);

  const hardening::Fingerprint landed = FingerprintOf(f.File(c.landsAt));
  EXPECT_EQ(landed.type, S_IFREG);
  EXPECT_EQ(landed.size, sizeof kBytes - 1);
  EXPECT_EQ(FingerprintOf(victim), victimBefore);
  EXPECT_EQ(FolderNames(f.File("elsewhere")), std::vector<std::string>{"victim.wav"});
  EXPECT_EQ(FolderNames(f.File(c.landsAt).substr(0, f.File(c.landsAt).rfind('/'))),
            std::vector<std::string>{"out.wav"});  // no temporary name left beside it
}

INSTANTIATE_TEST_SUITE_P(Cases, DestinationFolder, ::testing::Combine(::testing::ValuesIn(kSwapCases), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "Named" : "Unnamed");
                         });

// The kernel's protected_symlinks rule, whatever the kernel's setting: in a sticky folder that
// everybody may write, only the caller's own links and the folder owner's are followed.
struct StickyCase {
  const char* name;
  int folderOwner;  // -1: the caller
  int linkOwner;
  bool followed;
};

void PrintTo(const StickyCase& c, std::ostream* os) { *os << c.name; }

constexpr int kOther = 65534;
const StickyCase kStickyCases[] = {
    {"AnotherUsersLinkIsRefused", -1, kOther, false},
    {"TheCallersOwnLinkIsFollowed", kOther, -1, true},
    {"TheFolderOwnersLinkIsFollowed", kOther, kOther, true},
};

class StickyFolderLink : public ::testing::TestWithParam<StickyCase> {};

TEST_P(StickyFolderLink, FollowedOnlyAsTheKernelsProtectionWouldHaveIt) {
  const StickyCase& c = GetParam();
  if (::geteuid() != 0) GTEST_SKIP() << "links of another owner need root";
  TempDir f;
  const std::string shared = f.File("shared");
  ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  if (c.folderOwner >= 0) {
    ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, c.folderOwner), 0);
  }
  const std::string victim = f.Write("victim.wav", "a file of the caller's elsewhere");
  const hardening::Fingerprint victimBefore = FingerprintOf(victim);
  const std::string link = shared + "/out.wav";
  ASSERT_EQ(::symlink("../victim.wav", link.c_str()), 0);
  if (c.linkOwner >= 0) {
    ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
  }
  const hardening::Fingerprint linkBefore = FingerprintOf(link);

  DestinationFile file;
  const HRESULT hr = file.Open(link);
  if (!c.followed) {
    EXPECT_EQ(hr, SFX_E_DEST_UNSAFE_LINK);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(FingerprintOf(victim), victimBefore);
  } else {
    ASSERT_EQ(hr, S_OK);
    ASSERT_EQ(::write(file.Fd(), kBytes, sizeof kBytes - 1), static_cast<ssize_t>(sizeof kBytes - 1));
    ASSERT_EQ(file.Commit(), S_OK);
    EXPECT_NE(FingerprintOf(victim).inode, victimBefore.inode);
    EXPECT_EQ(FingerprintOf(victim).size, sizeof kBytes - 1);
  }
  EXPECT_EQ(FingerprintOf(link), linkBefore);
  EXPECT_EQ(FolderNames(shared), std::vector<std::string>{"out.wav"});
}

INSTANTIATE_TEST_SUITE_P(Cases, StickyFolderLink, ::testing::ValuesIn(kStickyCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
