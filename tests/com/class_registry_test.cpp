/*
 * Checks the table that maps a CLSID to its factory function, on its own and behind
 * CoCreateInstance. The factories create nothing: most tests just compare their addresses or list
 * the registered CLSIDs. Each test fills a table of its own, and the last one puts that table in
 * effect for one block.
 */
#include <gtest/gtest.h>

#include "com/com.h"

namespace {

HRESULT FactoryA(REFIID, void** ppv) {
  *ppv = nullptr;
  return E_FAIL;
}
// The error code serves as a marker: getting it back from CoCreateInstance proves that this
// factory was called.
HRESULT FactoryB(REFIID, void** ppv) {
  *ppv = nullptr;
  return E_OUTOFMEMORY;
}

constexpr CLSID kA = GuidFromText("a0000000-0000-0000-0000-00000000000a");
constexpr CLSID kB = GuidFromText("b0000000-0000-0000-0000-00000000000b");
constexpr GUID kCategory = GuidFromText("c0000000-0000-0000-0000-00000000000c");

TEST(ClassRegistry, RegistersReplacesAndUnregisters) {
  ClassRegistry r;
  EXPECT_EQ(r.FindClass(kA), nullptr);
  r.RegisterClass(kA, FactoryA);
  EXPECT_EQ(r.FindClass(kA), &FactoryA);
  r.RegisterClass(kA, FactoryB);
  EXPECT_EQ(r.FindClass(kA), &FactoryB);
  r.UnregisterClass(kA);
  EXPECT_EQ(r.FindClass(kA), nullptr);
}

TEST(ClassRegistry, ListsEachClassOnceInRegistrationOrder) {
  ClassRegistry r;
  EXPECT_TRUE(r.Classes().empty());
  r.RegisterClass(kB, FactoryB);
  r.RegisterClass(kA, FactoryA);
  r.RegisterClass(kB, FactoryA);  // replaced, not listed twice
  // kB keeps its first place although it was registered again last; removing and appending it
  // would give {kA, kB}.
  EXPECT_EQ(r.Classes(), (std::vector<CLSID>{kB, kA}));
  r.UnregisterClass(kB);
  EXPECT_EQ(r.Classes(), (std::vector<CLSID>{kA}));
}

TEST(ClassRegistry, CategoriesKeepTheirOrder) {
  ClassRegistry r;
  EXPECT_TRUE(r.CategoryMembers(kCategory).empty());
  // kB goes in before kA, against the order of their values, so sorted members would fail the
  // checks below.
  r.AddCategoryMember(kCategory, {kB, u"Second", true});
  r.AddCategoryMember(kCategory, {kA, std::nullopt, false});
  const auto members = r.CategoryMembers(kCategory);
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0].clsid, kB);
  EXPECT_EQ(*members[0].friendlyName, u"Second");
  EXPECT_FALSE(members[1].friendlyName.has_value());
  EXPECT_FALSE(members[1].hasPropertyBag);
}

TEST(ClassRegistry, ScopedTableIsInEffectOnlyForItsLifetime) {
  ClassRegistry& before = CoGetClassRegistry();
  {
    ClassRegistry mine;
    // Declared after the table, so it is destroyed first and the table outlives its time in
    // effect.
    ScopedClassRegistry scope(mine);
    EXPECT_EQ(&CoGetClassRegistry(), &mine);
    EXPECT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    mine.RegisterClass(kB, FactoryB);
    void* p = nullptr;
    EXPECT_EQ(CoCreateInstance(kB, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p), E_OUTOFMEMORY);
    CoUninitialize();
  }
  EXPECT_EQ(&CoGetClassRegistry(), &before);
}

}  // namespace
