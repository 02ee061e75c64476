/*
 * Checks CArray's indexing, resizing, element copies and destruction through a base pointer. With
 * pointer elements the array holds addresses and leaves the objects to the test or to a deriving
 * class; with CString elements it holds values of its own.
 */
#include "afx/core/carray.h"

#include <gtest/gtest.h>

#include <memory>

#include "afx/core/cstring.h"

namespace {

struct Item {
  int value;
};

TEST(CArray, AddIndexesFromZeroInOrder) {
  CArray<Item*, Item*> a;
  EXPECT_EQ(a.GetSize(), 0);
  EXPECT_EQ(a.GetUpperBound(), -1);
  Item x{1}, y{2}, z{3};
  EXPECT_EQ(a.Add(&x), 0);
  EXPECT_EQ(a.Add(&y), 1);
  EXPECT_EQ(a.Add(&z), 2);
  EXPECT_EQ(a.GetSize(), 3);
  EXPECT_EQ(a.GetCount(), 3);
  EXPECT_EQ(a.GetUpperBound(), 2);
  EXPECT_EQ(a[0], &x);
  EXPECT_EQ(a.GetAt(1), &y);
  const auto& ca = a;
  EXPECT_EQ(ca[2]->value, 3);
  EXPECT_EQ(a.GetData()[1], &y);
  a.SetAt(1, &z);
  EXPECT_EQ(a[1], &z);
  a.ElementAt(0) = &y;
  EXPECT_EQ(a[0], &y);
  a[2] = &x;
  EXPECT_EQ(a.GetAt(2), &x);
}

TEST(CArray, SetSizeValueInitialisesAndRemoveAllEmpties) {
  CArray<Item*, Item*> a;
  a.SetSize(4);
  ASSERT_EQ(a.GetSize(), 4);
  for (int i = 0; i < a.GetSize(); ++i) EXPECT_EQ(a[i], nullptr);
  a.SetSize(2);
  EXPECT_EQ(a.GetSize(), 2);
  a.RemoveAll();
  EXPECT_EQ(a.GetSize(), 0);
  EXPECT_EQ(a.GetData(), nullptr);  // storage freed
  EXPECT_EQ(a.Add(nullptr), 0);
}

TEST(CArray, HoldsValuesWithTheirOwnCopies) {
  CArray<CString, const CString&> a;
  a.Add("first");
  a.Add(CString("second"));
  // The argument refers to storage that Add may have to move while growing, so its value must
  // survive the move.
  a.Add(a[0]);  // an argument that lives in the array itself
  ASSERT_EQ(a.GetSize(), 3);
  EXPECT_STREQ(a[2], "first");
  a.InsertAt(0, "zero");
  a.RemoveAt(1);
  EXPECT_STREQ(a[0], "zero");
  EXPECT_STREQ(a[1], "second");
  // The array holds "zero", "second", "first" here. Setting index 4 grows it from 3 to 5 elements
  // and leaves index 3 as an empty string.
  a.SetAtGrow(4, "four");
  EXPECT_EQ(a.GetSize(), 5);
  EXPECT_TRUE(a[3].IsEmpty());
}

// The catalogue's shape: a class deriving from the array, deleted through CObject.
class CHolder : public CArray<Item*, Item*> {
 public:
  // The holder owns its items, so it deletes them before the array drops their addresses.
  ~CHolder() override {
    for (int i = 0; i < GetSize(); ++i) delete GetAt(i);
    RemoveAll();
  }
};

TEST(CArray, DerivedClassesAreDeletedThroughCObject) {
  std::unique_ptr<CObject> holder = std::make_unique<CHolder>();
  auto* h = static_cast<CHolder*>(holder.get());
  h->Add(new Item{1});
  h->Add(new Item{2});
  // CHolder declares no runtime class of its own, so the inherited one answers.
  EXPECT_STREQ(holder->GetRuntimeClass()->m_lpszClassName, "CObject");
  holder.reset();  // ASan reports a leak if the derived destructor did not run
}

}  // namespace
