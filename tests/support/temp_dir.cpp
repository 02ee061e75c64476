/*
 * Makes a uniquely named folder on construction and deletes it with its contents on destruction.
 * An empty path_ records that creation failed, and the destructor then does nothing.
 */
#include "temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string tmpl = (fs::temp_directory_path() / "sonafex-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so tmpl itself ends up holding the final name.
  if (::mkdtemp(tmpl.data()) != nullptr) path_ = tmpl;
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ec;
  // Permissions a test took away from folders inside, so that they can be emptied.
  for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Links are left out because permissions() follows them and would change a folder outside this
    // one.
    if (it->is_directory(ec) && !it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

std::string TempDir::Write(const std::string& name, const std::string& bytes) const {
  const std::string p = File(name);
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
  return p;
}
