// Conversions between the program's 8-bit strings (UTF-8, the Linux code page) and the
// interfaces' UTF-16 strings.
//
// They are lossless for file names: a byte that is not part of valid UTF-8 travels as the lone
// surrogate U+DC00 + byte and comes back as the same byte, so every path a user can pick can be
// opened after a round trip.
#pragma once

#include <string>
#include <string_view>

#include "com/types.h"

// One UTF-8 sequence: its code point and its length in bytes.
struct Utf8Sequence {
  char32_t codePoint = 0;
  std::size_t length = 0;  // 0: the bytes at that position are not valid UTF-8
};
// The valid UTF-8 sequence that starts at text[at]. Length 0 for a stray continuation byte, a
// truncated sequence, an overlong form, an encoded surrogate or a value past U+10FFFF. The one
// decoder of the program: everything that reads UTF-8 uses it.
Utf8Sequence DecodeUtf8(std::string_view text, std::size_t at);

std::u16string Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::u16string_view wide);
// For a zero-terminated wide string (null gives empty text).
std::string WideToUtf8(const OLECHAR* wide);
