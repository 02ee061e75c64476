// The CLI's JSON string literals: valid UTF-8 passes through, anything else is escaped, and the
// result is always a valid JSON string.
#include <gtest/gtest.h>

#include <string>

#include "json_string.h"

namespace {

TEST(JsonString, EscapesQuotesControlsAndBytesThatAreNotUtf8) {
  struct Case {
    const char* name;
    std::string text;
    std::string json;
  } const cases[] = {
      {"plain", "MPEG Layer-3", "\"MPEG Layer-3\""},
      {"empty", "", "\"\""},
      {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
      {"controls", "\n\r\t\x01", "\"\\n\\r\\t\\u0001\""},
      {"UTF-8 kept", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5",
       "\"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5\""},
      {"Latin-1 byte", "caf\xE9", "\"caf\\ufffd\""},
      {"overlong", "\xC0\xAF", "\"\\ufffd\\ufffd\""},
      {"surrogate", "\xED\xA0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
      {"truncated at the end", "ok\xE2\x82", "\"ok\\ufffd\\ufffd\""},
  };
  for (const auto& c : cases) EXPECT_EQ(JsonString(c.text), c.json) << c.name;
}

}  // namespace
