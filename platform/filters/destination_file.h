// DestinationFile: the File Writer's file, written so that a run that does not reach its end
// leaves the destination exactly as it was.
//
//   DestinationFile file;
//   hr = file.Open("/music/out.wav");   // nothing at that name changes yet
//   ... posix_io::WriteAll(file.Fd(), ...) ...
//   hr = file.Commit();                 // at the end of the stream: the new file takes its place
//   file.Discard();                     // any other end: the new file goes, the old one stays
//
// What the name is decides how it is written:
// - a regular file, or a name where nothing is yet: a new file in the same folder, unnamed
//   (O_TMPFILE) where the file system allows it, else named ".NAME.sonafex-XXXXXX.part", which
//   Commit renames over the name in one step. An existing file's permission bits and owner go
//   over to the new one; a file the user may not write is refused as before.
// - a symbolic link: followed; the link stays and its target is replaced by the same rule. A
//   link in a sticky folder that everybody may write (such as /tmp) is followed only when it is
//   this user's or the folder owner's, as the kernel's protected_symlinks rule has it, whatever
//   the kernel's setting: another user's link there is refused (SFX_E_DEST_UNSAFE_LINK).
// - a character or block device: written in place, never removed.
// - a FIFO or a socket: refused (SFX_E_DEST_IS_PIPE); a folder: refused.
// The folder the new file goes into is opened once, by Open; the new file, its temporary name and
// the final rename are all made relative to that descriptor, so a folder renamed or replaced by
// a link during the run cannot send the file anywhere else.
// Discard removes only the file Open made, recognised by its device and inode, never by name.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>

#include "com/hresult.h"
#include "filters/posix_io.h"

class DestinationFile {
 public:
  DestinationFile() = default;
  ~DestinationFile() { Discard(); }
  DestinationFile(const DestinationFile&) = delete;
  DestinationFile& operator=(const DestinationFile&) = delete;

  // Opens the file the bytes for path go into; any file open before is discarded first.
  [[nodiscard]] HRESULT Open(const std::string& path);
  // The descriptor to write to; -1 when nothing is open.
  int Fd() const { return fd_.Get(); }
  bool IsOpen() const { return static_cast<bool>(fd_); }
  // A new file is open for reading too; a device only for writing.
  bool Readable() const { return IsOpen() && !inPlace_; }
  // Puts the new file in the destination's place (flushed to the disk first), or closes the
  // device. Nothing is open afterwards, whatever the result; on failure the new file is gone.
  [[nodiscard]] HRESULT Commit();
  // Closes without committing: a new file is removed, a device is only closed.
  void Discard();
  // Makes later Opens use the named temporary file even where unnamed files would work, so that
  // tests can run that path. Call while nothing is open.
  void SetNamedTemporaryForTesting(bool named) { namedOnly_ = named; }

 private:
  [[nodiscard]] HRESULT OpenInPlace();
  [[nodiscard]] HRESULT OpenBeside(const struct stat* existing);
  [[nodiscard]] HRESULT CreateNamedFile(posix_io::UniqueFd* fd);  // sets tempName_
  [[nodiscard]] HRESULT LinkUnnamedFile();                        // gives the unnamed file tempName_
  void RemoveOwnName(const std::string& name) const;

  posix_io::UniqueFd fd_;
  posix_io::UniqueFd folder_;  // the folder of target_, opened once by Open (O_PATH)
  bool inPlace_ = false;       // a device, written where it is
  bool unnamed_ = false;       // O_TMPFILE: no name until Commit
  std::string target_;         // the name in folder_ that the new file takes at Commit
  std::string tempName_;       // the named temporary file in folder_, when not unnamed
  dev_t dev_ = 0;              // the new file's identity
  ino_t ino_ = 0;
  bool namedOnly_ = false;  // never O_TMPFILE (tests)
};
