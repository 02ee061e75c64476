/*
 * Checks the BSTR functions and VariantClear, using the count of live task memory blocks to prove
 * that what was allocated is freed.
 */
#include <gtest/gtest.h>

#include "com/com.h"
#include "live_objects.h"

namespace {

class OleAutoTest : public ::testing::Test {
 protected:
  LiveObjectCheck check_;  // no BSTR or block leaked
  // Initialised from check_, so it must stay declared after it.
  const long blocks_ = check_.blocks();
};

TEST_F(OleAutoTest, BstrKeepsItsLengthAndEmbeddedZeros) {
  const char16_t text[] = u"ab\0cd";
  // The length of 5 counts the embedded zero: a, b, zero, c, d.
  BSTR s = SysAllocStringLen(text, 5);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(SysStringLen(s), 5u);
  EXPECT_EQ(s[2], 0);
  EXPECT_EQ(s[5], 0) << "always zero-terminated";
  SysFreeString(s);

  BSTR t = SysAllocString(u"FriendlyName");
  EXPECT_EQ(SysStringLen(t), 12u);
  EXPECT_EQ(std::u16string(t), u"FriendlyName");
  SysFreeString(t);

  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  SysFreeString(nullptr);
  // Null text with a length still allocates a string of that length.
  BSTR blank = SysAllocStringLen(nullptr, 3);
  EXPECT_EQ(SysStringLen(blank), 3u);
  SysFreeString(blank);
}

TEST_F(OleAutoTest, VariantClearFreesWhatItOwns) {
  VARIANT v;
  VariantInit(&v);
  EXPECT_EQ(v.vt, VT_EMPTY);
  EXPECT_EQ(VariantClear(&v), S_OK);

  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(u"MPEG Layer-3");
  EXPECT_EQ(CoTaskMemLiveBlocks(), blocks_ + 1);
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(v.vt, VT_EMPTY);
  EXPECT_EQ(CoTaskMemLiveBlocks(), blocks_);

  for (VARTYPE t : {VT_I1, VT_I2, VT_I4, VT_I8, VT_UI1, VT_UI2, VT_UI4, VT_UI8, VT_INT, VT_UINT, VT_BOOL}) {
    v.vt = t;
    // Sets all 64 bits, so a clear that mistook a plain number for a pointer would act on a bad
    // address.
    v.llVal = -1;
    EXPECT_EQ(VariantClear(&v), S_OK) << t;
    EXPECT_EQ(v.vt, VT_EMPTY);
  }
  v.vt = 0x7777;
  EXPECT_EQ(VariantClear(&v), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
}

}  // namespace
