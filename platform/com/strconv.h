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

std::u16string Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::u16string_view wide);
// For a zero-terminated wide string (null gives empty text).
std::string WideToUtf8(const OLECHAR* wide);
