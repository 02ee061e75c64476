/*
 * Copies a program into a temporary folder opened to other users, after checking that they can
 * pass through each folder above it. The path is set as the last step, so an early return leaves
 * it empty, with the reason filled in.
 */
#include "program_copy.h"

#include <filesystem>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// The first folder on the way to path that other users cannot pass through; empty when none.
std::string FolderClosedToOthers(const fs::path& path) {
  // Goes from the folder itself up to the root, whose parent is itself and would loop for ever
  // without the break. A folder that stat cannot read counts as closed.
  for (fs::path p = path; !p.empty(); p = p.parent_path()) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) return p.string();
    if (p == p.root_path()) break;
  }
  return "";
}

}  // namespace

ProgramCopy::ProgramCopy(const std::string& program) {
  if (dir_.path().empty()) {
    reason_ = "no temporary folder for a copy of " + program;
    return;
  }
  std::error_code ec;
  fs::permissions(dir_.path(),
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                      fs::perms::others_exec,
                  ec);
  // Checking after the change also catches permissions that could not be set, as ec is not looked
  // at above.
  const std::string closed = FolderClosedToOthers(dir_.path());
  if (!closed.empty()) {
    reason_ = "other users cannot enter " + closed + ", where the copy of the program would run from";
    return;
  }
  const std::string copy = dir_.File(fs::path(program).filename().string());
  if (!fs::copy_file(program, copy, ec)) {
    reason_ = "cannot copy " + program + ": " + ec.message();
    return;
  }
  fs::permissions(copy,
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                      fs::perms::others_exec,
                  ec);
  path_ = copy;
}
