/*
 * Runs the text parser for GUIDs over tables of accepted and refused strings, then holds it
 * against the compile-time GuidFromText, whose result must also print back in braces. Further
 * tests change a GUID byte by byte to check comparison and set lookup, and check that HRESULT
 * codes are judged by sign. The tests share no state.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "com/guid.h"
#include "com/hresult.h"

namespace {

struct GoodText {
  const char* text;
  GUID expected;
};

TEST(UuidFromStringA, AcceptsTheBareFormInEitherCase) {
  // The first three groups are read as whole numbers and the last two as eight bytes in text
  // order, so BD43-00A0C911CE86 becomes 0xBD, 0x43, 0x00 and so on.
  const GoodText cases[] = {
      {"33D9A761-90C8-11D0-BD43-00A0C911CE86",
       {0x33D9A761, 0x90C8, 0x11D0, {0xBD, 0x43, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}}},
      {"33d9a761-90c8-11d0-bd43-00a0c911ce86",
       {0x33D9A761, 0x90C8, 0x11D0, {0xBD, 0x43, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}}},
      {"3C78B8E2-6c4d-11D1-ade2-0000F8754B99",
       {0x3C78B8E2, 0x6C4D, 0x11D1, {0xAD, 0xE2, 0x00, 0x00, 0xF8, 0x75, 0x4B, 0x99}}},
      {"00000000-0000-0000-0000-000000000000", GUID_NULL},
      {"FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF",
       {0xFFFFFFFF, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}},
  };
  for (const auto& c : cases) {
    GUID g{};
    EXPECT_EQ(UuidFromStringA(c.text, &g), RPC_S_OK) << c.text;
    EXPECT_EQ(g, c.expected) << c.text;
  }
}

TEST(UuidFromStringA, RefusesEverythingElse) {
  const char* bad[] = {
      "",
      "{33D9A761-90C8-11D0-BD43-00A0C911CE86}",  // braces
      "33D9A761-90C8-11D0-BD43-00A0C911CE8",     // 35 characters
      "33D9A761-90C8-11D0-BD43-00A0C911CE866",   // 37 characters
      "33D9A76190C8-11D0-BD43-00A0C911CE86-",    // dashes moved
      "33D9A761-90C8-11D0-BD4300A0C911CE86",     // a dash missing
      "33D9A761 90C8 11D0 BD43 00A0C911CE86",    // spaces for dashes
      "G3D9A761-90C8-11D0-BD43-00A0C911CE86",    // not hex
      "33D9A761-90C8-11D0-BD43-00A0C911CE8 ",    // trailing space
      " 33D9A761-90C8-11D0-BD43-00A0C911CE8",    // leading space
      "0x3D9A76-90C8-11D0-BD43-00A0C911CE86",    // a prefix
      "33D9A761-90C8-11D0-BD43-00A0C911CE86\n",  // a newline after it
  };
  for (const char* text : bad) {
    GUID g = GUID_NULL;
    // A marker: a parser that stored the first group before checking the rest would leave
    // 0x33D9A761 here.
    g.Data1 = 42;
    EXPECT_EQ(UuidFromStringA(text, &g), RPC_S_INVALID_STRING_UUID) << '"' << text << '"';
    EXPECT_EQ(g.Data1, 42u) << "the GUID is left alone on failure";
  }
}

TEST(UuidFromStringA, NullTextGivesTheNullGuid) {
  // Starts non-zero, so equality with GUID_NULL proves that the call wrote the result.
  GUID g{1, 2, 3, {4}};
  EXPECT_EQ(UuidFromStringA(static_cast<const char*>(nullptr), &g), RPC_S_OK);
  EXPECT_EQ(g, GUID_NULL);
  EXPECT_EQ(UuidFromStringA("33D9A761-90C8-11D0-BD43-00A0C911CE86", nullptr), RPC_S_INVALID_STRING_UUID);
}

TEST(Guid, CompileTimeTextMatchesRuntimeParseAndPrintsBack) {
  constexpr GUID g = GuidFromText("33D9A761-90C8-11D0-BD43-00A0C911CE86");
  GUID r{};
  ASSERT_EQ(UuidFromStringA("33D9A761-90C8-11D0-BD43-00A0C911CE86", &r), RPC_S_OK);
  EXPECT_EQ(g, r);
  // The printed form has braces, which UuidFromStringA refuses, so this text cannot be parsed
  // again as it stands.
  EXPECT_EQ(GuidToString(g), "{33D9A761-90C8-11D0-BD43-00A0C911CE86}");
}

TEST(Guid, ComparisonAndHashingSeeEveryByte) {
  const GUID base = GuidFromText("D51BD5A1-7548-11CF-A520-0080C77EF58A");
  std::unordered_set<GUID> set{base};
  for (int byte = 0; byte < 16; ++byte) {
    GUID g = base;
    // Each round flips the lowest bit of one byte in a fresh copy, so exactly one byte differs
    // from base.
    reinterpret_cast<unsigned char*>(&g)[byte] ^= 1;
    EXPECT_FALSE(g == base) << byte;
    EXPECT_EQ(set.count(g), 0u) << byte;
  }
  EXPECT_EQ(set.count(base), 1u);
}

TEST(HResult, SuccessAndFailureAreTestedBySign) {
  EXPECT_TRUE(SUCCEEDED(S_OK));
  EXPECT_TRUE(SUCCEEDED(S_FALSE));
  EXPECT_TRUE(SUCCEEDED(0x7FFFFFFF));
  EXPECT_TRUE(FAILED(E_FAIL));
  EXPECT_TRUE(FAILED(static_cast<HRESULT>(0x80000000)));
  // ERROR_FILE_NOT_FOUND is 2, which lands in the low 16 bits of 0x80070000. Zero is the exception
  // below: it stays S_OK.
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), static_cast<HRESULT>(0x80070002));
  EXPECT_EQ(HRESULT_FROM_WIN32(0), S_OK);
}

}  // namespace
