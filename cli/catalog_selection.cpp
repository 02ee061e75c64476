/*
 * Turns the user's codec and format texts into catalogue positions, trying both an index and a
 * name or label. The two functions try them in opposite order: ResolveCodec looks at names first,
 * ResolveFormat at the index first. Each sets *index on success and *error on failure, leaving the
 * other untouched.
 */
#include "catalog_selection.h"

#include <cstdlib>

#include "media/format_label.h"

namespace {
// A plain decimal number (no sign, no spaces) below count; -1 when the text is not one.
int ParseIndex(const std::string& text, int count) {
  // Nine digits reach at most 999999999, which fits a 32-bit long, so strtol cannot overflow.
  // Longer texts are refused even when leading zeros make the value small.
  if (text.empty() || text.size() > 9) return -1;
  for (char c : text)
    if (c < '0' || c > '9') return -1;
  const long value = std::strtol(text.c_str(), nullptr, 10);
  return value < count ? static_cast<int>(value) : -1;
}

// Unlike ParseIndex this sets no limit on length or value; it picks the wording of the error, so
// "99" among 5 codecs is reported as out of range, not as an unknown name.
bool IsNumber(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}
}  // namespace

bool ResolveCodec(const CCodecCatalog& catalog, const std::string& text, int* index, std::string* error) {
  const int count = catalog.GetSize();
  int found = -1;
  int matches = 0;
  for (int i = 0; i < count; ++i) {
    if (catalog.GetAt(i)->m_strName.CompareNoCase(text.c_str()) == 0) {
      if (found < 0) found = i;
      ++matches;
    }
  }
  // A codec whose name is "3" is chosen here ahead of the codec at index 3. A shared name fails
  // below without trying the index.
  if (matches == 1) {
    *index = found;
    return true;
  }
  if (matches > 1) {
    *error = "codec name \"" + text + "\" is shared by several codecs; give its index (see --list)";
    return false;
  }
  const int byIndex = ParseIndex(text, count);
  if (byIndex >= 0) {
    *index = byIndex;
    return true;
  }
  if (IsNumber(text))
    *error = "no codec " + text + ": there are " + std::to_string(count) + " codecs (see --list)";
  else
    *error = "no codec named \"" + text + "\" (see --list)";
  return false;
}

bool ResolveFormat(const CCodecEntry& codec, const std::string& text, int* index, std::string* error) {
  const int count = codec.GetSize();
  // An index in range wins over a label with the same digits; out of range, the text is still
  // compared with the labels, with case respected.
  const int byIndex = ParseIndex(text, count);
  if (byIndex >= 0) {
    *index = byIndex;
    return true;
  }
  int found = -1;
  int matches = 0;
  for (int i = 0; i < count; ++i) {
    if (FormatLabel(*codec.GetAt(i)) == text.c_str()) {
      if (found < 0) found = i;
      ++matches;
    }
  }
  if (matches == 1) {
    *index = found;
    return true;
  }
  const std::string name(static_cast<LPCSTR>(codec.m_strName));
  if (matches > 1)
    *error = "format label \"" + text + "\" is shared by several formats of " + name + "; give its index";
  else if (IsNumber(text))
    *error = "no format " + text + ": " + name + " has " + std::to_string(count) + " formats (see --list)";
  else
    *error = "no format \"" + text + "\" for " + name + " (see --list)";
  return false;
}
