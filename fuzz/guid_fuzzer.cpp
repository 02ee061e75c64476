// libFuzzer target: UuidFromStringA on arbitrary text, against a reference that is simple enough
// to be right by reading: exactly 36 characters, hyphens at 8, 13, 18 and 23, hex digits of
// either case elsewhere. Accepted texts must give the GUID the reference reads, and
// GuidToString must give the same text back in its own case.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "com/guid.h"
#include "com/hresult.h"

namespace {

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ReferenceParse(const std::string& t, GUID* g) {
  if (t.size() != 36) return false;
  for (std::size_t i = 0; i < 36; ++i) {
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen ? t[i] != '-' : Hex(t[i]) < 0) return false;
  }
  auto field = [&](std::size_t from, std::size_t digits) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < digits; ++i) v = v * 16 + static_cast<std::uint64_t>(Hex(t[from + i]));
    return v;
  };
  g->Data1 = static_cast<std::uint32_t>(field(0, 8));
  g->Data2 = static_cast<std::uint16_t>(field(9, 4));
  g->Data3 = static_cast<std::uint16_t>(field(14, 4));
  g->Data4[0] = static_cast<std::uint8_t>(field(19, 2));
  g->Data4[1] = static_cast<std::uint8_t>(field(21, 2));
  for (int i = 0; i < 6; ++i) g->Data4[2 + i] = static_cast<std::uint8_t>(field(24 + 2 * static_cast<std::size_t>(i), 2));
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The function takes a zero-terminated text: it sees the bytes up to the first zero.
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string seen = text.substr(0, text.find('\0'));
  UUID parsed = GUID_NULL;
  const long rc = UuidFromStringA(seen.c_str(), &parsed);
  GUID expected = GUID_NULL;
  const bool valid = ReferenceParse(seen, &expected);
  if ((rc == RPC_S_OK) != valid) std::abort();
  if (!valid) return 0;
  if (!(parsed == expected)) std::abort();
  std::string back = GuidToString(parsed);
  // GuidToString may add braces; compare the 36 characters without case.
  if (back.size() == 38 && back.front() == '{') back = back.substr(1, 36);
  if (back.size() != 36) std::abort();
  for (std::size_t i = 0; i < 36; ++i)
    if (std::tolower(static_cast<unsigned char>(back[i])) != std::tolower(static_cast<unsigned char>(seen[i])))
      std::abort();
  return 0;
}
