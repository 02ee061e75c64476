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

// "folder/.NAME.sonafex-XXXXXX.part": says what it is and whose it is, and fits in NAME_MAX.
std::string TempNameFor(const std::string& target) {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[kRandomChars] = {};
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(std::rand());
  }
  std::string random;
  for (unsigned char b : bytes) random += kChars[b % (sizeof kChars - 1)];
  std::string name = LastName(target);
  const std::size_t room = NAME_MAX - 1 - (sizeof kTempInfix - 1) - kRandomChars - (sizeof kTempSuffix - 1);
  if (name.size() > room) name.resize(room);
  return Folder(target) + "/." + name + kTempInfix + random + kTempSuffix;
}

// The name a new file for path takes: path itself, or, through symbolic links, the name they
// lead to. *st is what is there (followed), *exists whether anything is. S_FALSE: something
// appeared at the name meanwhile (another job's file), look again.
[[nodiscard]] HRESULT FindTargetOnce(const std::string& path, std::string* target, struct stat* st, bool* exists) {
  if (path.empty()) return HResultFromErrno(ENOENT);
  if (::stat(path.c_str(), st) == 0) {
    *exists = true;
    *target = path;
    struct stat link {};
    if (!S_ISREG(st->st_mode) || ::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return S_OK;
    // A link to a regular file: its target is what gets replaced.
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return HResultFromErrno(errno);
    *target = real;
    std::free(real);
    struct stat check {};
    if (::stat(target->c_str(), &check) != 0 || check.st_dev != st->st_dev || check.st_ino != st->st_ino)
      return SFX_E_DEST_NOT_WRITABLE;
    return S_OK;
  }
  if (errno != ENOENT) return HResultFromErrno(errno);
  if (path.back() == '/') return HResultFromErrno(EISDIR);  // a folder's name for a new file
  // Nothing there, or a link to nothing: follow the links to the name where the file goes.
  *exists = false;
  std::string name = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat link {};
    if (::lstat(name.c_str(), &link) != 0) {
      if (errno != ENOENT) return HResultFromErrno(errno);
      if (LastName(name).size() > NAME_MAX) return HResultFromErrno(ENAMETOOLONG);
      *target = name;
      return S_OK;
    }
    if (!S_ISLNK(link.st_mode)) return S_FALSE;
    std::string to(PATH_MAX, '\0');
    const ssize_t n = ::readlink(name.c_str(), to.data(), to.size());
    if (n < 0) return HResultFromErrno(errno);
    if (static_cast<std::size_t>(n) >= to.size()) return HResultFromErrno(ENAMETOOLONG);
    to.resize(static_cast<std::size_t>(n));
    name = to.front() == '/' ? to : Folder(name) + "/" + to;
  }
  return HResultFromErrno(ELOOP);
}

[[nodiscard]] HRESULT FindTarget(const std::string& path, std::string* target, struct stat* st, bool* exists) {
  HRESULT hr = S_FALSE;
  for (int look = 0; look < kMaxLinkHops && hr == S_FALSE; ++look) hr = FindTargetOnce(path, target, st, exists);
  return hr == S_FALSE ? HResultFromErrno(EEXIST) : hr;
}

// Unnamed files can be linked into place through /proc/self/fd without any privilege.
bool UnnamedFilesLinkable() { return ::access("/proc/self/fd", X_OK) == 0; }

}  // namespace

HRESULT DestinationFile::Open(const std::string& path) {
  Discard();
  std::string target;
  struct stat st {};
  bool exists = false;
  const HRESULT hr = FindTarget(path, &target, &st, &exists);
  if (FAILED(hr)) return hr;
  if (!exists) return OpenBeside(target, nullptr);
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return SFX_E_DEST_IS_PIPE;
  if (S_ISDIR(st.st_mode)) return HResultFromErrno(EISDIR);
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return OpenInPlace(target);
  if (!S_ISREG(st.st_mode)) return SFX_E_DEST_NOT_WRITABLE;
  // A file the user may not write is not replaced behind its back.
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return HResultFromErrno(errno);
  return OpenBeside(target, &st);
}

HRESULT DestinationFile::OpenInPlace(const std::string& target) {
  // O_NONBLOCK: a device that is not ready fails at once instead of hanging here.
  posix_io::UniqueFd fd(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd) return HResultFromErrno(errno);
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) return HResultFromErrno(errno);
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return SFX_E_DEST_IS_PIPE;  // swapped meanwhile
  if (!S_ISCHR(st.st_mode) && !S_ISBLK(st.st_mode)) return SFX_E_DEST_NOT_WRITABLE;
  const int flags = ::fcntl(fd.Get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return HResultFromErrno(errno);
  fd_ = std::move(fd);
  inPlace_ = true;
  target_ = target;
  return S_OK;
}

HRESULT DestinationFile::OpenBeside(const std::string& target, const struct stat* existing) {
  const std::string folder = Folder(target);
  posix_io::UniqueFd fd;
  if (!namedOnly_ && UnnamedFilesLinkable()) {
    fd = posix_io::UniqueFd(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
    // A file system without unnamed files says so in one of these ways; the rest are real.
    if (!fd && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return HResultFromErrno(errno);
  }
  const bool unnamed = static_cast<bool>(fd);
  std::string tempName;
  for (int attempt = 0; !fd && attempt < kNameAttempts; ++attempt) {
    tempName = TempNameFor(target);
    fd = posix_io::UniqueFd(::open(tempName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!fd && errno != EEXIST) return HResultFromErrno(errno);
  }
  if (!fd) return HResultFromErrno(EEXIST);
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) {
    const HRESULT hr = HResultFromErrno(errno);
    if (!unnamed) ::unlink(tempName.c_str());  // just made by O_EXCL: ours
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
  target_ = target;
  tempName_ = tempName;
  dev_ = st.st_dev;
  ino_ = st.st_ino;
  return S_OK;
}

HRESULT DestinationFile::LinkUnnamedFile(std::string* name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd_.Get());
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    *name = TempNameFor(target_);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name->c_str(), AT_SYMLINK_FOLLOW) == 0) return S_OK;
    if (errno == EEXIST) continue;
    // Where /proc does not lead back to the file, a privileged process can still link it.
    if (::linkat(fd_.Get(), "", AT_FDCWD, name->c_str(), AT_EMPTY_PATH) == 0) return S_OK;
    if (errno != EEXIST) return HResultFromErrno(errno);
  }
  return HResultFromErrno(EEXIST);
}

void DestinationFile::RemoveOwnName(const std::string& name) const {
  // Only while the file is still open can its inode not have been reused by another file.
  struct stat st {};
  if (::lstat(name.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_) ::unlink(name.c_str());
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
    hr = LinkUnnamedFile(&tempName_);
    if (SUCCEEDED(hr)) unnamed_ = false;  // named now: Discard removes it by identity
  }
  if (SUCCEEDED(hr) && ::rename(tempName_.c_str(), target_.c_str()) != 0) hr = HResultFromErrno(errno);
  if (FAILED(hr)) {
    Discard();
    return hr;
  }
  hr = posix_io::Close(fd_.Release());
  Discard();
  return hr;
}

void DestinationFile::Discard() {
  if (fd_ && !inPlace_ && !unnamed_ && !tempName_.empty()) RemoveOwnName(tempName_);
  fd_ = posix_io::UniqueFd();
  inPlace_ = unnamed_ = false;
  target_.clear();
  tempName_.clear();
  dev_ = 0;
  ino_ = 0;
}
