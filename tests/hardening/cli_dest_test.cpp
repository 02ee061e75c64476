// Destinations that cannot take the output: each job ends in time with one message and exit
// status 1, the source is unchanged, and nothing is left that looks like a finished file. A
// device stays a device; the source, reached through a link, is never deleted.
#include <climits>
#include <cstdlib>
#include <functional>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "cli_run.h"
#include "hardening_files.h"

namespace {

using hardening::FingerprintOf;

struct DestCase {
  const char* name;
  // Makes the destination's surroundings and returns its path; "" to skip (reason in *skip).
  std::function<std::string(const TempDir&, const std::string& source, std::string* skip)> make;
  const char* message;
  int uid = -1;
  int keepsType = 0;                // the S_IFMT type the destination must still have afterwards, 0: none
  const char* keepsFile = nullptr;  // a file of the folder that must stay the same file, unchanged
};

void PrintTo(const DestCase& c, std::ostream* os) { *os << c.name; }

constexpr char kSameFile[] = "The source and the destination are the same file.";
constexpr char kTooLong[] = "The filename or extension is too long.";
constexpr char kPipe[] = "The destination is a pipe, which cannot hold a WAV file's header.";
constexpr char kUnsafeLink[] =
    "The destination is a symbolic link that another user made in a shared folder; it is not followed.";

const DestCase kDestCases[] = {
    {"MissingFolder", [](const TempDir& f, const std::string&, std::string*) { return f.File("none/out.wav"); },
     "The system cannot find the file specified."},
    {"UnwritableFolder",
     [](const TempDir& f, const std::string&, std::string*) {
       ::mkdir(f.File("locked").c_str(), 0555);
       ::chmod(f.path().c_str(), 0777);
       return f.File("locked/out.wav");
     },
     "Access is denied.", 65534},
    {"Directory",
     [](const TempDir& f, const std::string&, std::string*) {
       ::mkdir(f.File("folder.wav").c_str(), 0755);
       return f.File("folder.wav");
     },
     "The directory name is invalid.", -1, S_IFDIR},
    {"FullDevice",
     [](const TempDir& f, const std::string&, std::string* skip) {
       if (::mknod(f.File("full").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) *skip = "mknod is not permitted here";
       return f.File("full");
     },
     "There is not enough space on the disk.", -1, S_IFCHR},
    {"FifoWithoutReader",
     [](const TempDir& f, const std::string&, std::string*) {
       ::mkfifo(f.File("pipe").c_str(), 0644);
       return f.File("pipe");
     },
     kPipe, -1, S_IFIFO},  // no reader: refused at once, never a wait
    {"SymlinkToSource",
     [](const TempDir& f, const std::string& source, std::string*) {
       ::symlink(source.c_str(), f.File("alias.wav").c_str());
       return f.File("alias.wav");
     },
     kSameFile, -1, S_IFLNK},
    {"HardLinkToSource",
     [](const TempDir& f, const std::string& source, std::string*) {
       ::link(source.c_str(), f.File("twin.wav").c_str());
       return f.File("twin.wav");
     },
     kSameFile, -1, S_IFREG},
    {"NameTooLong",
     [](const TempDir& f, const std::string&, std::string*) { return f.File(std::string(NAME_MAX + 1, 'n')); }, kTooLong},
    {"PathTooLong",
     [](const TempDir& f, const std::string&, std::string*) {
       std::string path = f.path();
       while (path.size() <= PATH_MAX) path += "/" + std::string(200, 'p');
       return path + "/out.wav";
     },
     kTooLong},
    // Planted by another user in a folder like /tmp, leading to a file of the caller's: refused
    // whatever fs.protected_symlinks says.
    {"OtherUsersLinkInAStickyFolder",
     [](const TempDir& f, const std::string&, std::string* skip) {
       if (::geteuid() != 0) *skip = "a link of another owner needs root";
       ::mkdir(f.File("shared").c_str(), 0700);
       ::chmod(f.File("shared").c_str(), 01777);
       hardening::MakeTone(f.File("precious.wav"), 8000, 1, 16, 0.1);
       ::symlink("../precious.wav", f.File("shared/out.wav").c_str());
       if (::lchown(f.File("shared/out.wav").c_str(), 65534, 65534) != 0) *skip = "lchown is not permitted here";
       return f.File("shared/out.wav");
     },
     kUnsafeLink, -1, S_IFLNK, "precious.wav"},
};

class DestFaults : public ::testing::TestWithParam<DestCase> {};

TEST_P(DestFaults, OneMessageSourceKeptNothingFinishedLeft) {
  const DestCase& c = GetParam();
  TempDir folder;
  const std::string source = folder.File("tone.wav");
  ASSERT_TRUE(hardening::MakeTone(source, 8000, 1, 16, 0.5));
  std::string skip;
  const std::string dest = c.make(folder, source, &skip);
  if (!skip.empty()) GTEST_SKIP() << skip;
  if (c.uid >= 0 && ::geteuid() != 0) GTEST_SKIP() << "dropping to another user needs root";
  if (c.uid >= 0 && CliForOtherUsers().path().empty()) GTEST_SKIP() << CliForOtherUsers().reason();
  const hardening::Fingerprint before = FingerprintOf(source);
  const std::string kept = c.keepsFile != nullptr ? folder.File(c.keepsFile) : "";
  const hardening::Fingerprint keptBefore = FingerprintOf(kept);
  const ProcessResult r = RunCli(source, dest, "0", "0", c.uid);
  if (c.uid >= 0 && r.status == 126) {
    GTEST_SKIP() << "the child could not drop its privileges";
  }
  EXPECT_EQ(ExpectOneFailure(r), c.message);
  EXPECT_EQ(FingerprintOf(source), before);
  EXPECT_EQ(FingerprintOf(kept), keptBefore);
  const hardening::Fingerprint after = FingerprintOf(dest);
  if (c.keepsType != 0) {
    EXPECT_TRUE(after.exists);
    EXPECT_EQ(after.type, c.keepsType);
  } else {
    EXPECT_EQ(hardening::DishonestDestination(dest), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DestFaults, ::testing::ValuesIn(kDestCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A file system that fills up while the job writes: a 1 MiB tmpfs of the test's own.
class FullFileSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    mountPoint_ = folder_.File("small");
    ASSERT_EQ(::mkdir(mountPoint_.c_str(), 0755), 0);
    if (::mount("tmpfs", mountPoint_.c_str(), "tmpfs", 0, "size=1m") != 0) GTEST_SKIP() << "mount is not permitted here";
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) {
      EXPECT_EQ(::umount2(mountPoint_.c_str(), MNT_DETACH), 0);
    }
  }
  TempDir folder_;
  std::string mountPoint_;
  bool mounted_ = false;
};

TEST_F(FullFileSystem, FailsWithOneMessageAndLeavesNoUnfinishedFile) {
  const std::string source = folder_.File("tone.wav");
  ASSERT_TRUE(hardening::MakeTone(source, 44100, 2, 16, 8.0));  // 1.4 MB of output at the same format
  const hardening::Fingerprint before = FingerprintOf(source);
  const std::string dest = mountPoint_ + "/out.wav";
  EXPECT_EQ(ExpectOneFailure(RunCli(source, dest, "PCM", "Stereo - 44 kHz - 1411 kbps")),
            "There is not enough space on the disk.");
  EXPECT_EQ(hardening::DishonestDestination(dest), "");
  EXPECT_EQ(FingerprintOf(source), before);
  // The space is free again: a job that fits still completes there.
  const std::string small = mountPoint_ + "/small.wav";
  ExpectCompleted(RunCli(source, small, "PCM", "Mono - 8 kHz - 64 kbps"));
  EXPECT_EQ(hardening::DishonestDestination(small), "");
}

}  // namespace
