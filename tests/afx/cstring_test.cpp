/*
 * Checks CString's formatting, byte-based lengths, construction, comparison, slicing, searching,
 * raw buffer access and loading from the string table. Formatting and slicing run as tables of
 * cases, where each case carries its expected text. Most checks pass a CString straight to
 * EXPECT_STREQ, which relies on its conversion to a C string. The loading test resets the shared
 * string table before and after itself.
 */
#include "afx/core/cstring.h"

#include <gtest/gtest.h>

#include <string>

#include "afx/core/resources.h"

namespace {

// The text is built by a function rather than stored, so formatting happens inside the test body.
// The lambdas capture nothing and therefore convert to this plain pointer.
struct FormatCase {
  const char* expected;
  CString (*make)();
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << '"' << c.expected << '"'; }

CString F(const char* fmt, auto... args) {
  CString s;
  s.Format(fmt, args...);
  return s;
}

class CStringFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(CStringFormat, FormatsLikePrintf) {
  const CString s = GetParam().make();
  EXPECT_STREQ(s, GetParam().expected);
  // The stored length is compared too, since EXPECT_STREQ alone would stop at the first
  // terminator.
  EXPECT_EQ(s.GetLength(), static_cast<int>(std::string(GetParam().expected).size()));
}

// The smallest int is written as -2147483647 - 1 because 2147483648 does not fit in an int before
// the minus sign is applied.
INSTANTIATE_TEST_SUITE_P(
    Cases, CStringFormat,
    ::testing::Values(
        FormatCase{"50 %", [] { return F("%d %%", 50); }},
        FormatCase{"Stereo - 44 kHz - 128 kbps", [] { return F("%s - %d kHz - %d kbps", "Stereo", 44, 128); }},
        FormatCase{"Mono - 0 kHz - 0 kbps", [] { return F("%s - %d kHz - %d kbps", "Mono", 0, 0); }},
        FormatCase{"", [] { return F("%s", ""); }},
        FormatCase{"-2147483648 4294967295", [] { return F("%d %u", -2147483647 - 1, 4294967295u); }},
        FormatCase{"caf\xC3\xA9 \xE2\x82\xAC 5", [] { return F("%s %s %d", "caf\xC3\xA9", "\xE2\x82\xAC", 5); }}));

TEST(CString, FormatOfAnyLength) {
  const std::string big(100000, 'x');
  CString s;
  s.Format("<%s|%d>", big.c_str(), 7);
  // The four extra characters are "<", "|", "7" and ">".
  EXPECT_EQ(s.GetLength(), 100000 + 4);
  EXPECT_EQ(std::string(s), "<" + big + "|7>");
  // Formatting again replaces the content, also with something shorter.
  s.Format("%d", 1);
  EXPECT_STREQ(s, "1");
}

TEST(CString, FormatMayReadItsOwnOldContent) {
  CString s("abc");
  // The argument points into the string being replaced, so the result must be complete before the
  // old buffer is overwritten or freed.
  s.Format("%s-%s", static_cast<const char*>(s), "d");
  EXPECT_STREQ(s, "abc-d");
}

TEST(CString, Utf8LengthsCountBytes) {
  const CString s("\xC3\xA9t\xC3\xA9");  // "ete" with two accents
  // Each accented letter takes two bytes: 2 + 1 + 2 = 5. The "t" is therefore at index 2, and
  // Left(2) returns one whole letter.
  EXPECT_EQ(s.GetLength(), 5);
  EXPECT_EQ(s.Find("t"), 2);
  EXPECT_STREQ(s.Left(2), "\xC3\xA9");
}

TEST(CString, ConstructionAssignmentAndConcatenation) {
  CString empty;
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_STREQ(empty, "");
  // A typed variable selects the const char* constructor; a null pointer gives an empty string.
  const char* none = nullptr;
  EXPECT_TRUE(CString(none).IsEmpty());
  EXPECT_STREQ(CString('-', 3), "---");
  EXPECT_STREQ(CString("abcdef", 3), "abc");
  EXPECT_STREQ(CString(std::string("std")), "std");

  CString a("one");
  CString b = a;
  b += " two";
  b += '!';
  // Appending to the copy must leave the string it was copied from unchanged.
  EXPECT_STREQ(a, "one");
  EXPECT_STREQ(b, "one two!");
  CString c = std::move(b);
  EXPECT_STREQ(c, "one two!");
  EXPECT_STREQ(a + "/" + c, "one/one two!");
  EXPECT_STREQ("x" + a, "xone");
  a = "reset";
  EXPECT_STREQ(a.GetString(), "reset");
  a.Empty();
  EXPECT_TRUE(a.IsEmpty());
}

TEST(CString, Comparisons) {
  const CString a("Codec");
  EXPECT_TRUE(a == "Codec");
  EXPECT_TRUE("Codec" == a);
  EXPECT_TRUE(a == CString("Codec"));
  EXPECT_TRUE(a != "codec");
  EXPECT_TRUE(a != CString("Codecs"));
  EXPECT_EQ(a.CompareNoCase("cODEC"), 0);
  EXPECT_LT(a.CompareNoCase("codecs"), 0);
  EXPECT_GT(a.CompareNoCase("cod"), 0);
  // Bytes outside ASCII are compared as they are.
  EXPECT_NE(CString("\xC3\xA9").CompareNoCase("\xC3\x89"), 0);
}

// A negative b selects the one-argument form of Mid; Left and Right ignore b.
struct SliceCase {
  const char* op;
  int a, b;
  const char* expected;
};

void PrintTo(const SliceCase& c, std::ostream* os) {
  *os << c.op << "(" << c.a;
  if (std::string(c.op) == "Mid") *os << ", " << c.b;
  *os << ")";
}

class CStringSlice : public ::testing::TestWithParam<SliceCase> {};

TEST_P(CStringSlice, ClampsLikeTheLibrary) {
  const CString s("abcdef");
  const SliceCase& c = GetParam();
  CString r;
  if (std::string(c.op) == "Left") r = s.Left(c.a);
  if (std::string(c.op) == "Right") r = s.Right(c.a);
  if (std::string(c.op) == "Mid") r = c.b < 0 ? s.Mid(c.a) : s.Mid(c.a, c.b);
  EXPECT_STREQ(r, c.expected);
}

// Out-of-range arguments are clamped. Mid(5, 9) has one character left and gives "f"; Mid(-3, 2)
// starts at 0 and gives "ab" with its count unreduced; Left(-1) is empty.
INSTANTIATE_TEST_SUITE_P(Cases, CStringSlice,
                         ::testing::Values(SliceCase{"Left", 2, 0, "ab"}, SliceCase{"Left", 0, 0, ""},
                                           SliceCase{"Left", 99, 0, "abcdef"}, SliceCase{"Left", -1, 0, ""},
                                           SliceCase{"Right", 2, 0, "ef"}, SliceCase{"Right", 99, 0, "abcdef"},
                                           SliceCase{"Right", 0, 0, ""}, SliceCase{"Mid", 2, -1, "cdef"},
                                           SliceCase{"Mid", 2, 2, "cd"}, SliceCase{"Mid", 5, 9, "f"},
                                           SliceCase{"Mid", 6, 1, ""}, SliceCase{"Mid", -3, 2, "ab"}));

TEST(CString, Find) {
  const CString s("a.b.c");
  EXPECT_EQ(s.Find('.'), 1);
  // The search starts at index 2, past the first dot, but the result still counts from the start
  // of the string.
  EXPECT_EQ(s.Find('.', 2), 3);
  EXPECT_EQ(s.Find('x'), -1);
  EXPECT_EQ(s.Find("b.c"), 2);
  EXPECT_EQ(s.Find("zz"), -1);
  EXPECT_EQ(s.Find('.', 99), -1);
  EXPECT_EQ(s.ReverseFind('.'), 3);
}

TEST(CString, BufferAccess) {
  CString s;
  char* p = s.GetBuffer(16);
  // GetBuffer(16) leaves room for 16 characters and a terminator, hence the limit of 17.
  // ReleaseBuffer then takes the new length from the terminator.
  std::snprintf(p, 17, "%s", "filled");
  s.ReleaseBuffer();
  EXPECT_STREQ(s, "filled");
  EXPECT_EQ(s.GetLength(), 6);
}

TEST(CString, LoadStringFromTheProgramsTable) {
  AfxResetResources();
  AfxRegisterString(101, "&A propos de Sonafex...");
  AfxRegisterString(102, "");
  CString s("old");
  EXPECT_TRUE(s.LoadString(101));
  EXPECT_STREQ(s, "&A propos de Sonafex...");
  // An empty table entry counts as not found, just like an unknown id, and both failures clear the
  // old content.
  EXPECT_FALSE(s.LoadString(102));
  EXPECT_TRUE(s.IsEmpty());
  s = "old";
  EXPECT_FALSE(s.LoadString(999));
  EXPECT_TRUE(s.IsEmpty());
  AfxResetResources();
}

}  // namespace
