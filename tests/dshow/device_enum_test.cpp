/*
 * Checks the device enumerator: a category's registered members come out as monikers, and each
 * moniker gives a property bag with a name and can create the filter. The tests put members into
 * the fixture's registry_, ask NewEnum for the enumerator object and walk the monikers. Members
 * have to be registered before CreateClassEnumerator is called, because that call reads the
 * category.
 */
#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace sfx_test {
namespace {

constexpr GUID kOtherCategory = GuidFromText("7e57ca7e-0000-4000-8000-00000000ca7e");
// No class is registered under this id, so a member naming it can be listed but not created.
constexpr CLSID kUnregistered = GuidFromText("7e57dead-0000-4000-8000-00000000dead");

class DeviceEnum : public EngineTest {
 protected:
  ComPtr<ICreateDevEnum> NewEnum() {
    ComPtr<ICreateDevEnum> e;
    EXPECT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(e.GetAddressOf())),
              S_OK);
    return e;
  }
};

TEST_F(DeviceEnum, AnEmptyCategoryGivesSFalseAndNoEnumerator) {
  ComPtr<IEnumMoniker> e;
  // S_FALSE is a success code, so a caller that tests only with SUCCEEDED would go on with a null
  // enumerator.
  EXPECT_EQ(NewEnum()->CreateClassEnumerator(kOtherCategory, e.GetAddressOf(), 0), S_FALSE);
  EXPECT_FALSE(e);
}

// What the catalogue does with each member: its name, or why it has none.
struct MemberResult {
  HRESULT storage;
  HRESULT read;
  std::u16string name;
  HRESULT bind;
};

// Tries the property bag and the filter independently, so a member whose bag fails still gets its
// bind result recorded.
MemberResult Inspect(IMoniker* m) {
  // Zeroed, so read stays S_OK when the bag could not be opened. It means something only if
  // storage succeeded.
  MemberResult r{};
  ComPtr<IPropertyBag> bag;
  r.storage = m->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(bag.GetAddressOf()));
  if (SUCCEEDED(r.storage)) {
    VARIANT v;
    VariantInit(&v);
    r.read = bag->Read(u"FriendlyName", &v, nullptr);
    // The name is copied here because VariantClear frees the BSTR just below.
    if (SUCCEEDED(r.read) && v.vt == VT_BSTR) r.name = v.bstrVal;
    EXPECT_EQ(VariantClear(&v), S_OK);
  }
  ComPtr<IBaseFilter> f;
  r.bind = m->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(f.GetAddressOf()));
  return r;
}

TEST_F(DeviceEnum, MembersInRegistrationOrderWithTheirFailures) {
  // Four members, each different: complete, without a name, without a property bag, and with a
  // class that is not registered.
  registry_.AddCategoryMember(CLSID_AudioCompressorCategory, {CLSID_TestEncoder, u"Encoder One", true});
  registry_.AddCategoryMember(CLSID_AudioCompressorCategory, {CLSID_TestEncoder, std::nullopt, true});
  registry_.AddCategoryMember(CLSID_AudioCompressorCategory, {CLSID_TestEncoder, u"No bag", false});
  registry_.AddCategoryMember(CLSID_AudioCompressorCategory, {kUnregistered, u"Not installed", true});
  ComPtr<IEnumMoniker> e;
  ASSERT_EQ(NewEnum()->CreateClassEnumerator(CLSID_AudioCompressorCategory, e.GetAddressOf(), 0), S_OK);
  ASSERT_TRUE(e);

  std::vector<MemberResult> results;
  for (;;) {
    // A new pointer each round releases the previous moniker before the next is fetched.
    ComPtr<IMoniker> m;
    if (e->Next(1, m.GetAddressOf(), nullptr) != S_OK) break;
    results.push_back(Inspect(m.Get()));
  }
  ASSERT_EQ(results.size(), 4u);
  EXPECT_EQ(results[0].storage, S_OK);
  EXPECT_EQ(results[0].name, u"Encoder One");
  EXPECT_EQ(results[0].bind, S_OK);
  EXPECT_EQ(results[1].storage, S_OK);
  // The bag opens, but with no name registered the read itself fails.
  EXPECT_TRUE(FAILED(results[1].read));
  EXPECT_TRUE(FAILED(results[2].storage));
  // A missing bag does not stop the filter from being created.
  EXPECT_EQ(results[2].bind, S_OK);
  EXPECT_EQ(results[3].name, u"Not installed");
  EXPECT_EQ(results[3].bind, REGDB_E_CLASSNOTREG);
}

// A variant holding a type the bag cannot clear keeps it: overwriting it would leak its value.
// The name's string is not left behind either (the fixture counts task memory).
TEST_F(DeviceEnum, AReadDoesNotOverwriteAValueItCannotClear) {
  registry_.AddCategoryMember(CLSID_AudioCompressorCategory, {CLSID_TestEncoder, u"Encoder One", true});
  ComPtr<IEnumMoniker> e;
  ASSERT_EQ(NewEnum()->CreateClassEnumerator(CLSID_AudioCompressorCategory, e.GetAddressOf(), 0), S_OK);
  ComPtr<IMoniker> m;
  ASSERT_EQ(e->Next(1, m.GetAddressOf(), nullptr), S_OK);
  ComPtr<IPropertyBag> bag;
  ASSERT_EQ(m->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(bag.GetAddressOf())), S_OK);
  VARIANT v;
  VariantInit(&v);
  constexpr VARTYPE kDispatch = 9;  // VT_DISPATCH, which the layer's variants do not hold
  v.vt = kDispatch;
  EXPECT_EQ(bag->Read(u"FriendlyName", &v, nullptr), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(v.vt, kDispatch);
  // The type was only a label with no object behind it, so resetting it by hand leaks nothing.
  v.vt = VT_EMPTY;
}

TEST_F(DeviceEnum, SkipResetCloneAndNewInstances) {
  registry_.AddCategoryMember(CLSID_AudioCompressorCategory, {CLSID_TestEncoder, u"A", true});
  registry_.AddCategoryMember(CLSID_AudioCompressorCategory, {CLSID_TestTransform, u"B", true});
  registry_.AddCategoryMember(CLSID_AudioCompressorCategory, {CLSID_TestRenderer, u"C", true});
  ComPtr<IEnumMoniker> e;
  ASSERT_EQ(NewEnum()->CreateClassEnumerator(CLSID_AudioCompressorCategory, e.GetAddressOf(), 0), S_OK);
  EXPECT_EQ(e->Skip(1), S_OK);
  ComPtr<IEnumMoniker> clone;
  // The clone takes over the position after A, so it has just B and C left.
  ASSERT_EQ(e->Clone(clone.GetAddressOf()), S_OK);
  IMoniker* ms[4] = {};
  ULONG fetched = 0;
  // Four are asked for and two remain: the call hands over both and reports the shortfall as
  // S_FALSE.
  EXPECT_EQ(clone->Next(4, ms, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 2u);
  EXPECT_EQ(Inspect(ms[0]).name, u"B");
  EXPECT_EQ(Inspect(ms[1]).name, u"C");
  // Next filled a raw array, so the caller owns these references and must release them. The other
  // two slots stay null.
  ms[0]->Release();
  ms[1]->Release();
  // Skipping past the end is S_FALSE too and leaves the enumerator at the end until Reset.
  EXPECT_EQ(e->Skip(5), S_FALSE);
  ComPtr<IMoniker> none;
  EXPECT_EQ(e->Next(1, none.GetAddressOf(), nullptr), S_FALSE);
  ASSERT_EQ(e->Reset(), S_OK);
  ComPtr<IMoniker> first;
  ASSERT_EQ(e->Next(1, first.GetAddressOf(), nullptr), S_OK);
  ComPtr<IBaseFilter> f1, f2;
  ASSERT_EQ(first->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(f1.GetAddressOf())), S_OK);
  ASSERT_EQ(first->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(f2.GetAddressOf())), S_OK);
  // Each bind creates a new filter, so two users of one moniker do not share state.
  EXPECT_NE(f1.Get(), f2.Get());
  CLSID clsid{};
  f1->GetClassID(&clsid);
  EXPECT_EQ(clsid, CLSID_TestEncoder);
}

TEST_F(DeviceEnum, TheCategoryIsReadWhenTheEnumeratorIsMade) {
  // The enumerator object is made while the category is still empty. The late member is found all
  // the same, because the list is read by CreateClassEnumerator.
  ComPtr<ICreateDevEnum> dev = NewEnum();
  registry_.AddCategoryMember(kOtherCategory, {CLSID_TestEncoder, u"Late", true});
  ComPtr<IEnumMoniker> e;
  EXPECT_EQ(dev->CreateClassEnumerator(kOtherCategory, e.GetAddressOf(), 0), S_OK);
}

}  // namespace
}  // namespace sfx_test
