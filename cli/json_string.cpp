/*
 * Builds a quoted JSON literal in one pass, copying valid UTF-8 sequences whole and escaping what
 * JSON does not allow bare.
 */
#include "json_string.h"

#include <cstdio>

#include "com/strconv.h"

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x20) {
      char buf[8];
      switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: std::snprintf(buf, sizeof buf, "\\u%04x", c); out += buf;
      }
      ++i;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else if (const Utf8Sequence seq = DecodeUtf8(text, i); seq.length != 0) {
      out.append(text.substr(i, seq.length));
      i += seq.length;
    } else {
      // Skipping a single byte lets decoding start afresh at the next one, which may begin a valid
      // sequence.
      out += "\\ufffd";
      ++i;
    }
  }
  out += '"';
  return out;
}
