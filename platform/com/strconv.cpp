/*
 * Converts between UTF-8 and UTF-16 so that invalid bytes survive a round trip. Utf8ToWide takes
 * one sequence at a time from DecodeUtf8 and, where there is none, stores a single byte as a lone
 * low surrogate, which WideToUtf8 turns back into that byte. The escape stays unambiguous because
 * DecodeUtf8 refuses encoded surrogates.
 */
#include "com/strconv.h"

namespace {
constexpr char16_t kEscapeBase = 0xDC00;  // U+DC80..U+DCFF carry the bytes 0x80..0xFF

// Callers pass bytes from 0x80 up, since DecodeUtf8 accepts all smaller ones: 0xFF becomes U+DCFF.
void AppendEscaped(std::u16string& out, unsigned char byte) { out.push_back(char16_t(kEscapeBase + byte)); }

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(char(cp));
  } else if (cp < 0x800) {
    out.push_back(char(0xC0 | (cp >> 6)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(char(0xE0 | (cp >> 12)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (cp >> 18)));
    out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  }
}
}  // namespace

Utf8Sequence DecodeUtf8(std::string_view s, std::size_t at) {
  if (at >= s.size()) return {};
  const unsigned char b0 = static_cast<unsigned char>(s[at]);
  if (b0 < 0x80) return {b0, 1};
  std::size_t len = 0;
  char32_t cp = 0;
  // The smallest code point that needs this length. C0 80 decodes to 0, which is below 0x80, and
  // so is refused as overlong.
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  }
  if (len == 0 || s.size() - at < len) return {};
  for (std::size_t k = 1; k < len; ++k) {
    const unsigned char b = static_cast<unsigned char>(s[at + k]);
    if ((b & 0xC0) != 0x80) return {};
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and code points past U+10FFFF are not valid UTF-8.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
  return {cp, len};
}

std::u16string Utf8ToWide(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const Utf8Sequence seq = DecodeUtf8(s, i);
    if (seq.length == 0) {
      AppendEscaped(out, static_cast<unsigned char>(s[i]));
      // Skipping just one byte lets decoding resume at the next: in E2 41, E2 is escaped and 41
      // still reads as 'A'.
      ++i;
      continue;
    }
    if (seq.codePoint >= 0x10000) {
      // U+1F600 leaves 0xF600, which splits into D83D and DE00.
      const char32_t cp = seq.codePoint - 0x10000;
      out.push_back(char16_t(0xD800 + (cp >> 10)));
      out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(char16_t(seq.codePoint));
    }
    i += seq.length;
  }
  return out;
}

std::string WideToUtf8(std::u16string_view w) {
  std::string out;
  out.reserve(w.size());
  for (std::size_t i = 0; i < w.size(); ++i) {
    const char16_t c = w[i];
    // Pairs must be tested before escapes, because the low half of a real pair can fall in the
    // escape range: D83D DC80 is U+1F480, not the byte 0x80.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < w.size() && w[i + 1] >= 0xDC00 && w[i + 1] <= 0xDFFF) {
      AppendUtf8(out, 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(w[i + 1]) - 0xDC00));
      ++i;
    } else if (c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF) {
      out.push_back(char(c - kEscapeBase));  // a byte that was not valid UTF-8
    } else {
      AppendUtf8(out, c);  // other lone surrogates keep their generalised UTF-8 form
    }
  }
  return out;
}

std::string WideToUtf8(const OLECHAR* wide) {
  if (wide == nullptr) return {};
  std::size_t n = 0;
  while (wide[n] != 0) ++n;
  return WideToUtf8(std::u16string_view(wide, n));
}
