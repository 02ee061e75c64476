/*
 * Checks the conversions between UTF-8 and UTF-16 in both directions, and the decoder that reads a
 * single sequence. Valid text has to convert exactly. Bytes that are not UTF-8 are carried through
 * the wide form as lone surrogates, so that converting back restores the same bytes.
 */
#include <gtest/gtest.h>

#include "com/strconv.h"

namespace {

struct Case {
  const char* name;
  std::string utf8;
  std::u16string wide;
};

TEST(StringConversion, ValidTextConvertsBothWays) {
  const Case cases[] = {
      {"ascii", "C:/music/track 01.wav", u"C:/music/track 01.wav"},
      {"empty", "", u""},
      {"accented", "\xC3\xA9t\xC3\xA9 \xC3\xA0 Z\xC3\xBCrich", u"\u00E9t\u00E9 \u00E0 Z\u00FCrich"},
      {"three-byte", "\xE2\x82\xAC 5", u"\u20AC 5"},
      {"emoji", "\xF0\x9F\x8E\xB5.wav", u"\U0001F3B5.wav"},
      {"quotes and newline", "a \"b\" 'c'\nd", u"a \"b\" 'c'\nd"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToWide(c.utf8), c.wide) << c.name;
    EXPECT_EQ(WideToUtf8(c.wide), c.utf8) << c.name;
  }
}

TEST(StringConversion, BytesThatAreNotUtf8ComeBackByteForByte) {
  // The last entry is the subtle one. Decoded as a plain three-byte sequence, ED B2 80 would give
  // 0xDC80, which is also the escape for the single byte 0x80, and the way back would then yield
  // one byte instead of three. Each of its bytes has to be escaped separately.
  const std::string cases[] = {
      std::string("caf\xE9.wav"),               // Latin-1 e acute
      std::string("\xFF\xFE\x80"),              // stray bytes
      std::string("\xC3"),                      // truncated sequence at the end
      std::string("\xE2\x82"),                  // truncated three-byte sequence
      std::string("\xC0\xAF"),                  // overlong slash
      std::string("\xED\xA0\x80"),              // an encoded surrogate
      std::string("\xF4\x90\x80\x80"),          // past U+10FFFF
      std::string("ok\xF0\x9F\x8E\xB5\x80ok"),  // valid emoji then a stray byte
      std::string("\xED\xB2\x80"),              // the UTF-8 form of an escape code point
  };
  for (const auto& bytes : cases) {
    const std::u16string wide = Utf8ToWide(bytes);
    EXPECT_EQ(WideToUtf8(wide), bytes);
  }
  // An invalid byte is escaped as 0xDC00 plus its value: 0xDC00 + 0xE9 = 0xDCE9.
  EXPECT_EQ(Utf8ToWide("caf\xE9"), std::u16string(u"caf") + char16_t(0xDCE9));
}

TEST(StringConversion, DecodesOneSequenceOrSaysItIsNotUtf8) {
  // The nul row builds its string by count, because a plain literal would convert to an empty
  // string.
  struct DecodeCase {
    const char* name;
    std::string bytes;
    char32_t codePoint;
    std::size_t length;  // 0: not valid UTF-8 at the start
  } const cases[] = {
      {"ascii", "A", U'A', 1},
      {"nul", std::string(1, '\0'), 0, 1},
      {"two bytes", "\xC3\xA9", 0xE9, 2},
      {"lowest two-byte", "\xC2\x80", 0x80, 2},
      {"three bytes", "\xE2\x82\xAC", 0x20AC, 3},
      {"last before surrogates", "\xED\x9F\xBF", 0xD7FF, 3},
      {"four bytes", "\xF0\x9F\x8E\xB5", 0x1F3B5, 4},
      {"highest", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      {"only the first sequence", "\xC3\xA9x", 0xE9, 2},
      {"continuation byte", "\x80", 0, 0},
      {"overlong two-byte", "\xC0\xAF", 0, 0},
      {"overlong three-byte", "\xE0\x80\xAF", 0, 0},
      {"overlong four-byte", "\xF0\x80\x80\xAF", 0, 0},
      {"surrogate", "\xED\xA0\x80", 0, 0},
      {"past U+10FFFF", "\xF4\x90\x80\x80", 0, 0},
      {"five-byte lead", "\xF8\x88\x80\x80\x80", 0, 0},
      {"truncated", "\xE2\x82", 0, 0},
      {"broken continuation", "\xE2\x28\xA1", 0, 0},
      {"Latin-1", "\xE9t\xE9", 0, 0},
  };
  for (const auto& c : cases) {
    const Utf8Sequence seq = DecodeUtf8(c.bytes, 0);
    EXPECT_EQ(seq.length, c.length) << c.name;
    // Length alone tells success from failure, since code point 0 is also the valid result for a
    // nul byte.
    if (c.length != 0) {
      EXPECT_EQ(seq.codePoint, c.codePoint) << c.name;
    }
  }
  EXPECT_EQ(DecodeUtf8("ab\xC3\xA9", 2).codePoint, 0xE9u) << "from a position";
  // A position equal to the size gives length 0, the same answer as for invalid bytes.
  EXPECT_EQ(DecodeUtf8("ab", 2).length, 0u) << "past the end";
}

TEST(StringConversion, NullWideTextIsEmpty) { EXPECT_EQ(WideToUtf8(static_cast<const char16_t*>(nullptr)), ""); }

}  // namespace
