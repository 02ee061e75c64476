/*
 * Turns the text a user gave for a codec or a format into a catalogue index, or into an error that
 * says why it cannot. A codec is looked up by exact name, then by index, and only when both fail
 * are near spellings collected, for the error text alone. A format is looked up by index first and
 * then by its label. The index is written only on success.
 */
#include "catalog_selection.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "codec_names.h"
#include "media/format_label.h"

namespace {
// A plain decimal number (no sign, no spaces) below count; -1 when the text is not one.
int ParseIndex(const std::string& text, int count) {
  // Nine digits at most keeps the value below 1000000000, which fits an int, so neither strtol nor
  // the cast can overflow.
  if (text.empty() || text.size() > 9) return -1;
  for (char c : text)
    if (c < '0' || c > '9') return -1;
  const long value = std::strtol(text.c_str(), nullptr, 10);
  return value < count ? static_cast<int>(value) : -1;
}

// Unlike ParseIndex, accepts digits of any length and value, so the callers can tell a number out
// of range from a mistyped name.
bool IsNumber(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string Lower(const std::string& s) {
  std::string out = s;
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char above 127 may have.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string NameOf(const CCodecCatalog& catalog, int i) { return static_cast<LPCSTR>(catalog.GetAt(i)->m_strName); }

// The codecs whose full name, short name or other spelling is the text (any case).
std::vector<int> ExactMatches(const CCodecCatalog& catalog, const std::string& text) {
  std::vector<int> byName, byShort;
  const std::string lower = Lower(text);
  for (int i = 0; i < catalog.GetSize(); ++i) {
    if (Lower(NameOf(catalog, i)) == lower) byName.push_back(i);
    const CodecNames names = NamesForCodec(NameOf(catalog, i));
    // Only the text is lowered here, so the short names and aliases in the table match only if
    // they are stored in lower case.
    if (names.shortName == lower || std::find(names.aliases.begin(), names.aliases.end(), lower) != names.aliases.end())
      byShort.push_back(i);
  }
  // A full name wins over short names: a text that is one codec's name and another's alias picks
  // the first without being ambiguous.
  return byName.empty() ? byShort : byName;
}

// Edits (insert, delete, change or swap two neighbouring characters) from a to b.
std::size_t Distance(const std::string& a, const std::string& b) {
  // d[i][j] holds the edits from the first i characters of a to the first j of b; row and column 0
  // are pure deletions and insertions.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // A swap of neighbours costs one edit instead of two changes: for "pm3" and "mp3", d[2][2]
      // becomes d[0][0] + 1 = 1, and the equal "3" keeps the result at 1.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

// The codecs a mistyped or partial name may have meant: the text begins a name or short name,
// or is within one edit of a short name or spelling (two for a text of more than 4 characters).
std::vector<int> CloseMatches(const CCodecCatalog& catalog, const std::string& text) {
  std::vector<int> close;
  const std::string lower = Lower(text);
  // Short texts get the smaller reach, since two edits in three or four characters would bring in
  // unrelated names.
  const std::size_t reach = lower.size() > 4 ? 2 : 1;
  for (int i = 0; i < catalog.GetSize(); ++i) {
    const CodecNames names = NamesForCodec(NameOf(catalog, i));
    std::vector<std::string> spellings = names.aliases;
    spellings.push_back(names.shortName);
    bool near = Lower(NameOf(catalog, i)).rfind(lower, 0) == 0;
    for (const std::string& s : spellings) near = near || s.rfind(lower, 0) == 0 || Distance(lower, s) <= reach;
    if (near) close.push_back(i);
  }
  return close;
}

std::string Candidates(const CCodecCatalog& catalog, const std::vector<int>& codecs) {
  std::string list;
  for (int i : codecs)
    list += (list.empty() ? "" : ", ") + NamesForCodec(NameOf(catalog, i)).shortName + " (" + NameOf(catalog, i) + ")";
  return list;
}
}  // namespace

std::string ShortNameOf(const CCodecEntry& codec) {
  return NamesForCodec(static_cast<LPCSTR>(codec.m_strName)).shortName;
}

bool ResolveCodec(const CCodecCatalog& catalog, const std::string& text, int* index, std::string* error) {
  // Names are tried before indices, so a codec whose name or alias is all digits can still be
  // reached by it.
  const std::vector<int> exact = ExactMatches(catalog, text);
  if (exact.size() == 1) {
    *index = exact[0];
    return true;
  }
  if (exact.size() > 1) {
    *error = "codec name \"" + text + "\" is shared by several codecs; give its index (see --list)";
    return false;
  }
  const int count = catalog.GetSize();
  const int byIndex = ParseIndex(text, count);
  if (byIndex >= 0) {
    *index = byIndex;
    return true;
  }
  // With 12 codecs, "12" is no index (0 to 11) and ends here, with the count in the error and no
  // search for similar names.
  if (IsNumber(text)) {
    *error = "no codec " + text + ": there are " + std::to_string(count) + " codecs (see --list)";
    return false;
  }
  // Even a single close match is only suggested, never taken, so a typing error cannot start a job
  // with a codec that was not asked for.
  const std::vector<int> close = CloseMatches(catalog, text);
  if (close.size() > 1)
    *error = "codec name \"" + text + "\" is ambiguous: " + Candidates(catalog, close);
  else if (close.size() == 1)
    *error = "no codec named \"" + text + "\"; did you mean " + Candidates(catalog, close) + "?";
  else
    *error = "no codec named \"" + text + "\" (see --list)";
  return false;
}

bool ResolveFormat(const CCodecEntry& codec, const std::string& text, int* index, std::string* error) {
  const int count = codec.GetSize();
  // The index goes first here, so a label made only of digits is taken as an index whenever that
  // number is in range.
  const int byIndex = ParseIndex(text, count);
  if (byIndex >= 0) {
    *index = byIndex;
    return true;
  }
  int found = -1;
  int matches = 0;
  for (int i = 0; i < count; ++i) {
    // The loop goes on after a match, because a label shared by two formats must be refused and
    // not settled by list order.
    if (FormatLabel(*codec.GetAt(i)).CompareNoCase(text.c_str()) == 0) {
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
