// JSON string literals from the program's 8-bit text.
#pragma once

#include <string>
#include <string_view>

// The text in double quotes with ", \ and control characters escaped. Bytes that are not
// valid UTF-8 become U+FFFD, so the output is always valid JSON.
std::string JsonString(std::string_view text);
