// A temporary folder of the test's own under the system's temporary directory, removed with
// everything in it at the end (also what a test made unreadable for an unprivileged child).
// Mounts made inside it are the test's to undo first.
//
//   TempDir dir;
//   const std::string wav = dir.File("in.wav");
#pragma once

#include <string>

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Empty when the folder could not be made.
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  // Writes bytes into a file of the folder; its path.
  std::string Write(const std::string& name, const std::string& bytes) const;

 private:
  std::string path_;
};
