// GUIDs: comparison, hashing, compile-time constants from their text, and the
// RPC runtime's text-to-GUID conversion.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "com/types.h"

struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];

  friend constexpr bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
      if (a.Data4[i] != b.Data4[i]) return false;
    return true;
  }
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using UUID = GUID;

constexpr GUID GUID_NULL{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

namespace com_detail {
constexpr int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
// Parses exactly "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx"; false for anything else.
[[nodiscard]] constexpr bool ParseGuid(const char* s, std::size_t len, GUID* out) {
  if (len != 36) return false;
  constexpr int kDashes[] = {8, 13, 18, 23};
  for (int d : kDashes)
    if (s[d] != '-') return false;
  unsigned char bytes[16] = {};
  int n = 0;
  for (std::size_t i = 0; i < 36;) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      ++i;
      continue;
    }
    const int hi = HexDigit(s[i]);
    const int lo = HexDigit(s[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes[n++] = static_cast<unsigned char>(hi * 16 + lo);
    i += 2;
  }
  out->Data1 = (DWORD(bytes[0]) << 24) | (DWORD(bytes[1]) << 16) | (DWORD(bytes[2]) << 8) | bytes[3];
  out->Data2 = static_cast<WORD>((bytes[4] << 8) | bytes[5]);
  out->Data3 = static_cast<WORD>((bytes[6] << 8) | bytes[7]);
  for (int i = 0; i < 8; ++i) out->Data4[i] = bytes[8 + i];
  return true;
}
}  // namespace com_detail

// A GUID constant from its 36-character text; a malformed text does not compile.
consteval GUID GuidFromText(const char (&text)[37]) {
  GUID g{};
  if (!com_detail::ParseGuid(text, 36, &g)) throw "malformed GUID text";
  return g;
}

// The platform's text form, upper case in braces: {33D9A761-90C8-11D0-BD43-00A0C911CE86}.
std::string GuidToString(const GUID& g);

// RPC runtime: RPC_S_OK, or RPC_S_INVALID_STRING_UUID for anything but the bare
// 36-character form (either case, no braces). A null text gives GUID_NULL, as on the platform.
[[nodiscard]] long UuidFromStringA(const unsigned char* text, UUID* uuid);
[[nodiscard]] inline long UuidFromStringA(const char* text, UUID* uuid) {
  return UuidFromStringA(reinterpret_cast<const unsigned char*>(text), uuid);
}

struct GuidHash {
  std::size_t operator()(const GUID& g) const noexcept {
    std::size_t h = std::hash<DWORD>{}(g.Data1);
    h = h * 31 + g.Data2;
    h = h * 31 + g.Data3;
    for (BYTE b : g.Data4) h = h * 31 + b;
    return h;
  }
};

template <>
struct std::hash<GUID> : GuidHash {};
