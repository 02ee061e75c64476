/*
 * Converts GUIDs to and from text. Only the output form carries braces, so a string made by
 * GuidToString is refused by UuidFromStringA until they are stripped.
 */
#include "com/guid.h"

#include <cstdio>
#include <cstring>

#include "com/hresult.h"

std::string GuidToString(const GUID& g) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned>(g.Data1),
                g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                g.Data4[7]);
  return buf;
}

long UuidFromStringA(const unsigned char* text, UUID* uuid) {
  if (uuid == nullptr) return RPC_S_INVALID_STRING_UUID;
  if (text == nullptr) {
    *uuid = GUID_NULL;
    return RPC_S_OK;
  }
  const char* s = reinterpret_cast<const char*>(text);
  // strnlen bounds the read: a text longer than the form is refused without walking it all.
  const std::size_t len = strnlen(s, 37);
  // Parsing goes into a local, so *uuid keeps its old value when the text is refused.
  GUID g{};
  if (!com_detail::ParseGuid(s, len, &g)) return RPC_S_INVALID_STRING_UUID;
  *uuid = g;
  return RPC_S_OK;
}
