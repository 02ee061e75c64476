#include "filters/destination_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dshow/errors.h"

namespace {

constexpr int kMaxLinkHops = 40;  // as the kernel's own limit (ELOOP)
constexpr int kNameAttempts = 100;
constexpr char kTempInfix[] = ".sonafex-";
constexpr char kTempSuffix[] = ".part";
constexpr std::size_t kRandomChars = 6;

std::string Folder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string LastName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ".NAME.sonafex-XXXXXX.part", a name in the target's folder: says what it is and whose it is,
// and fits in NAME_MAX.
std::string TempNameFor(const std::string& name) {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[kRandomChars] = {};
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(std::rand());
  }
  std::string random;
  for (unsigned char b : bytes) random += kChars[b % (sizeof kChars - 1)];
  std::string shortened = name;
  const std::size_t room = NAME_MAX - 1 - (sizeof kTempInfix - 1) - kRandomChars - (sizeof kTempSuffix - 1);
  if (shortened.size() > room) shortened.resize(room);
  return "." + shortened + kTempInfix + random + kTempSuffix;
}

posix_io::UniqueFd OpenFolder(int base, const std::string& folder) {
  return posix_io::UniqueFd(::openat(base, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// The kernel's protected_symlinks rule, applied whatever its setting: in a sticky folder that
// everybody may write, a link is followed only when it is the caller's or the folder owner's.
// Anyone may plant a link there that leads to a file of the caller's elsewhere.
bool MayFollowLink(int folder, const struct stat& link) {
  struct stat dir {};
  if (::fstat(folder, &dir) != 0) return false;
  const bool shared = (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0;
  return !shared || link.st_uid == ::geteuid() || link.st_uid == dir.st_uid;
}

// Where a new file for path goes: *folder and *name, through any symbolic links at the last
// name, each followed relative to the folder it is in. *st is what is there, *exists whether
// anything is.
[[nodiscard]] HRESULT FindTarget(const std::string& path, posix_io::UniqueFd* folder, std::string* name, struct stat* st,
                                 bool* exists) {
  if (path.empty()) return HResultFromErrno(ENOENT);
  if (path.back() == '/') {  // a folder's name for a new file
    struct stat any {};
    return HResultFromErrno(::stat(path.c_str(), &any) != 0 && errno != ENOENT ? errno : EISDIR);
  }
  std::string current = path;
  posix_io::UniqueFd base;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    posix_io::UniqueFd dir = OpenFolder(base ? base.Get() : AT_FDCWD, Folder(current));
    if (!dir) return HResultFromErrno(errno);
    *name = LastName(current);
    if (name->empty()) return HResultFromErrno(EISDIR);  // a link to "folder/"
    if (name->size() > NAME_MAX) return HResultFromErrno(ENAMETOOLONG);
    if (::fstatat(dir.Get(), name->c_str(), st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return HResultFromErrno(errno);
      *exists = false;  // nothing there, or a link to nothing: the file goes here
      *folder = std::move(dir);
      return S_OK;
    }
    if (!S_ISLNK(st->st_mode)) {
      *exists = true;
      *folder = std::move(dir);
      return S_OK;
    }
    if (!MayFollowLink(dir.Get(), *st)) return SFX_E_DEST_UNSAFE_LINK;
    std::string to(PATH_MAX, '\0');
    const ssize_t n = ::readlinkat(dir.Get(), name->c_str(), to.data(), to.size());
    if (n < 0) return HResultFromErrno(errno);
    if (static_cast<std::size_t>(n) >= to.size()) return HResultFromErrno(ENAMETOOLONG);
    to.resize(static_cast<std::size_t>(n));
    current = std::move(to);  // relative to the link's folder, or absolute
    base = std::move(dir);
  }
  return HResultFromErrno(ELOOP);
}

// Unnamed files can be linked into place through /proc/self/fd without any privilege.
bool UnnamedFilesLinkable() { return ::access("/proc/self/fd", X_OK) == 0; }

}  // namespace

HRESULT DestinationFile::Open(const std::string& path) {
  Discard();
  posix_io::UniqueFd folder;
  std::string name;
  struct stat st {};
  bool exists = false;
  const HRESULT hr = FindTarget(path, &folder, &name, &st, &exists);
  if (FAILED(hr)) return hr;
  folder_ = std::move(folder);
  target_ = std::move(name);
  HRESULT opened = S_OK;
  if (!exists) {
    opened = OpenBeside(nullptr);
  } else if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
    opened = SFX_E_DEST_IS_PIPE;
  } else if (S_ISDIR(st.st_mode)) {
    opened = HResultFromErrno(EISDIR);
  } else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
    opened = OpenInPlace();
  } else if (!S_ISREG(st.st_mode)) {
    opened = SFX_E_DEST_NOT_WRITABLE;
  } else if (::faccessat(folder_.Get(), target_.c_str(), W_OK, AT_EACCESS) != 0) {
    opened = HResultFromErrno(errno);  // a file the user may not write is not replaced behind its back
  } else {
    opened = OpenBeside(&st);
  }
  if (FAILED(opened)) Discard();
  return opened;
}

HRESULT DestinationFile::OpenInPlace() {
  // O_NONBLOCK: a device that is not ready fails at once instead of hanging here.
  posix_io::UniqueFd fd(
      ::openat(folder_.Get(), target_.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW));
  if (!fd) return HResultFromErrno(errno);
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) return HResultFromErrno(errno);
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return SFX_E_DEST_IS_PIPE;  // swapped meanwhile
  if (!S_ISCHR(st.st_mode) && !S_ISBLK(st.st_mode)) return SFX_E_DEST_NOT_WRITABLE;
  const int flags = ::fcntl(fd.Get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return HResultFromErrno(errno);
  fd_ = std::move(fd);
  inPlace_ = true;
  return S_OK;
}

// mkostemps takes a path, not a folder's descriptor (and glibc has no mkostempsat), so the
// name is made here: O_EXCL in the folder Open holds, tried again on a name that is taken.
HRESULT DestinationFile::CreateNamedFile(posix_io::UniqueFd* fd) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    tempName_ = TempNameFor(target_);
    *fd = posix_io::UniqueFd(
        ::openat(folder_.Get(), tempName_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (*fd) return S_OK;
    if (errno != EEXIST) break;
  }
  const int error = errno;
  tempName_.clear();
  return HResultFromErrno(error);
}

HRESULT DestinationFile::OpenBeside(const struct stat* existing) {
  posix_io::UniqueFd fd;
  if (!namedOnly_ && UnnamedFilesLinkable()) {
    fd = posix_io::UniqueFd(::openat(folder_.Get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
    // A file system without unnamed files says so in one of these ways; the rest are real.
    if (!fd && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return HResultFromErrno(errno);
  }
  const bool unnamed = static_cast<bool>(fd);
  if (!unnamed) {
    const HRESULT hr = CreateNamedFile(&fd);
    if (FAILED(hr)) return hr;
  }
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) {
    const HRESULT hr = HResultFromErrno(errno);
    if (!unnamed) ::unlinkat(folder_.Get(), tempName_.c_str(), 0);  // just made by O_EXCL: ours
    tempName_.clear();
    return hr;
  }
  if (existing != nullptr) {
    // The replacement keeps the old file's owner and permissions where this process may set
    // them (a user can only keep a group of its own; root keeps both).
    if (existing->st_uid != st.st_uid || existing->st_gid != st.st_gid)
      (void)::fchown(fd.Get(), existing->st_uid, existing->st_gid);
    (void)::fchmod(fd.Get(), existing->st_mode & 0777);
  }
  fd_ = std::move(fd);
  inPlace_ = false;
  unnamed_ = unnamed;
  dev_ = st.st_dev;
  ino_ = st.st_ino;
  return S_OK;
}

HRESULT DestinationFile::LinkUnnamedFile() {
  const std::string self = "/proc/self/fd/" + std::to_string(fd_.Get());
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    tempName_ = TempNameFor(target_);
    if (::linkat(AT_FDCWD, self.c_str(), folder_.Get(), tempName_.c_str(), AT_SYMLINK_FOLLOW) == 0) return S_OK;
    if (errno == EEXIST) continue;
    // Where /proc does not lead back to the file, a privileged process can still link it.
    if (::linkat(fd_.Get(), "", folder_.Get(), tempName_.c_str(), AT_EMPTY_PATH) == 0) return S_OK;
    if (errno != EEXIST) break;
  }
  const int error = errno;
  tempName_.clear();
  return HResultFromErrno(error);
}

void DestinationFile::RemoveOwnName(const std::string& name) const {
  // Only while the file is still open can its inode not have been reused by another file.
  struct stat st {};
  if (::fstatat(folder_.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == dev_ && st.st_ino == ino_)
    ::unlinkat(folder_.Get(), name.c_str(), 0);
}

HRESULT DestinationFile::Commit() {
  if (!fd_) return VFW_E_WRONG_STATE;
  HRESULT hr = S_OK;
  if (inPlace_) {
    hr = posix_io::Close(fd_.Release());
    Discard();
    return hr;
  }
  // The bytes are on the disk before the name is: a crash never leaves a short file there.
  if (::fsync(fd_.Get()) != 0 && errno != EINVAL) hr = HResultFromErrno(errno);
  if (SUCCEEDED(hr) && unnamed_) {
    hr = LinkUnnamedFile();
    if (SUCCEEDED(hr)) unnamed_ = false;  // named now: Discard removes it by identity
  }
  // In the folder Open found, whatever its path leads to now; a link put at the name meanwhile
  // is replaced, not followed.
  if (SUCCEEDED(hr) && ::renameat(folder_.Get(), tempName_.c_str(), folder_.Get(), target_.c_str()) != 0)
    hr = HResultFromErrno(errno);
  if (FAILED(hr)) {
    Discard();
    return hr;
  }
  hr = posix_io::Close(fd_.Release());
  Discard();
  return hr;
}

void DestinationFile::Discard() {
  if (fd_ && folder_ && !inPlace_ && !unnamed_ && !tempName_.empty()) RemoveOwnName(tempName_);
  fd_ = posix_io::UniqueFd();
  folder_ = posix_io::UniqueFd();
  inPlace_ = unnamed_ = false;
  target_.clear();
  tempName_.clear();
  dev_ = 0;
  ino_ = 0;
}
