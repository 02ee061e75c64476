/*
 * Maps tags to INFO entries in one pass, so their order decides which survive a shared id or the
 * byte limit.
 */
#include "demux/tag_metadata.h"

#include <algorithm>
#include <cctype>

#include "com/le_bytes.h"

namespace {

struct TagId {
  const char* name;
  std::uint32_t id;
};

// Names here must be lowercase: only the incoming key is folded before the comparison.
constexpr TagId kTagIds[] = {
    {"title", le::FourCC("INAM")},       {"artist", le::FourCC("IART")},      {"album", le::FourCC("IPRD")},
    {"date", le::FourCC("ICRD")},        {"year", le::FourCC("ICRD")},        {"genre", le::FourCC("IGNR")},
    {"comment", le::FourCC("ICMT")},     {"description", le::FourCC("ICMT")}, {"track", le::FourCC("ITRK")},
    {"tracknumber", le::FourCC("ITRK")},
};

std::string Lower(std::string s) {
  // Taking unsigned char keeps bytes above 127 from reaching tolower as negative values.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

StreamMetadata MetadataFromTags(const std::vector<std::pair<std::string, std::string>>& tags, DWORD sampleRate) {
  StreamMetadata meta;
  meta.sampleRate = sampleRate;
  std::size_t bytes = 0;
  for (const auto& [key, value] : tags) {
    const std::string name = Lower(key);
    const auto known =
        std::find_if(std::begin(kTagIds), std::end(kTagIds), [&](const TagId& t) { return name == t.name; });
    // An empty value is passed over without claiming its id, so a later tag can still fill it.
    if (known == std::end(kTagIds) || value.empty()) continue;
    const bool taken =
        std::any_of(meta.info.begin(), meta.info.end(), [&](const auto& e) { return e.first == known->id; });
    // A value over the remaining budget is skipped whole, and a shorter later one may still fit.
    if (taken || bytes + value.size() > kMaxStreamMetadataBytes) continue;
    bytes += value.size();
    meta.info.emplace_back(known->id, value);
  }
  return meta;
}
