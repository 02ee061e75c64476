/*
 * Exercises reference counting, interface lookup, creation by CLSID and task memory with small
 * classes that count their own destruction. The classes cover three shapes: a plain object with
 * two interfaces, a base extended by one more interface, and a part embedded in its owner that
 * shares the owner's count. Tests hold objects through ComPtr and read a count from what AddRef or
 * Release returns. The fixture records the live objects and blocks at the start, so later checks
 * compare against that baseline and not against zero.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "com/com.h"
#include "live_objects.h"

namespace {

struct IAnimal : IUnknown {
  SFX_INTERFACE(IAnimal, IUnknown, "0e5c1f0a-1111-4a2b-9c3d-000000000001");
  virtual int Legs() = 0;
};
// Derives from IAnimal, so a class that lists just IDog must answer for IAnimal too.
struct IDog : IAnimal {
  SFX_INTERFACE(IDog, IAnimal, "0e5c1f0a-1111-4a2b-9c3d-000000000002");
  virtual int Bark() = 0;
};
struct IPet : IUnknown {
  SFX_INTERFACE(IPet, IUnknown, "0e5c1f0a-1111-4a2b-9c3d-000000000003");
  virtual const char* Name() = 0;
};
// No class here implements it, so asking for it has to fail with E_NOINTERFACE.
struct IUnrelated : IUnknown {
  SFX_INTERFACE(IUnrelated, IUnknown, "0e5c1f0a-1111-4a2b-9c3d-000000000004");
};

class CDog final : public ComObject<CDog, IDog, IPet> {
 public:
  int Legs() override { return 4; }
  int Bark() override { return 1; }
  const char* Name() override { return "Rex"; }
};

struct ICollar : IUnknown {
  SFX_INTERFACE(ICollar, IUnknown, "0e5c1f0a-1111-4a2b-9c3d-000000000005");
  virtual int Size() = 0;
};

// A base that others extend, an extension with one more interface, and a part that lives inside
// its owner; the destructor of each can be made to touch its own count, as a filter that asks
// its graph something while it is torn down does.
class CAnimalBase : public ComObject<CAnimalBase, IDog> {
 public:
  explicit CAnimalBase(int* destroyed) : destroyed_(destroyed) {}
  // With the flag set, the count goes up and down again while destruction is already running. A
  // second run of the destructor would show as an extra increment of the caller's counter.
  ~CAnimalBase() override {
    if (touchInDestructor) {
      AddRef();
      Release();
    }
    ++*destroyed_;
  }
  int Legs() override { return 4; }
  int Bark() override { return 2; }
  bool touchInDestructor = false;

 private:
  // Owned by the test, and must outlive the object because the destructor writes through it.
  int* destroyed_;
};

// Inherits the constructor, so the counter given to MakeComObject reaches CAnimalBase.
class CCollaredDog final : public WithInterfaces<CAnimalBase, ICollar> {
 public:
  using WithInterfaces::WithInterfaces;
  int Size() override { return 40; }
};

class CTag final : public ComPart<IPet> {
 public:
  explicit CTag(IUnknown* owner) : ComPart(owner) {}
  ~CTag() override = default;
  const char* Name() override { return "tag"; }
};

class CTaggedDog final : public WithInterfaces<CAnimalBase, ICollar> {
 public:
  // The cast chooses one of the two paths to IUnknown, through IDog or through ICollar; a bare
  // this would be ambiguous.
  explicit CTaggedDog(int* destroyed) : WithInterfaces(destroyed), tag_(static_cast<IDog*>(this)) {}
  int Size() override { return 30; }
  // Hands out the pointer without AddRef. A caller that keeps it wraps it in a ComPtr, whose
  // reference then keeps the whole dog alive.
  IPet* Tag() { return &tag_; }

 private:
  CTag tag_;
};

constexpr CLSID CLSID_Dog = GuidFromText("0e5c1f0a-1111-4a2b-9c3d-0000000000d0");
HRESULT CreateDog(REFIID iid, void** ppv) { return CreateComInstance<CDog>(iid, ppv); }

class ComTest : public ::testing::Test {
 protected:
  // Must stay above the two baselines, which are initialized from it in order of declaration.
  LiveObjectCheck check_;
  const long live_ = check_.objects(), blocks_ = check_.blocks();
};

TEST_F(ComTest, QueryInterfaceAnswersTheWholeChainWithOneIdentity) {
  ComPtr<CDog> dog = MakeComObject<CDog>();
  ComPtr<IUnknown> unk1, unk2;
  ComPtr<IAnimal> animal;
  ComPtr<IPet> pet;
  ComPtr<IUnrelated> none;
  // One query starts at IDog and the other at IPet, two base subobjects with different addresses,
  // so equal results have to come from QueryInterface and not from the casts.
  ASSERT_EQ(static_cast<IDog*>(dog.Get())->QueryInterface(IID_PPV_ARGS(unk1.GetAddressOf())), S_OK);
  ASSERT_EQ(static_cast<IPet*>(dog.Get())->QueryInterface(IID_PPV_ARGS(unk2.GetAddressOf())), S_OK);
  EXPECT_EQ(unk1.Get(), unk2.Get()) << "IUnknown must be one pointer";
  ASSERT_EQ(unk1.As(&animal), S_OK);
  EXPECT_EQ(animal->Legs(), 4);
  ASSERT_EQ(animal.As(&pet), S_OK);
  EXPECT_STREQ(pet->Name(), "Rex");
  EXPECT_TRUE(IsSameObject(animal.Get(), pet.Get()));
  EXPECT_EQ(pet.As(&none), E_NOINTERFACE);
  EXPECT_FALSE(none);
}

TEST_F(ComTest, AnExtensionAnswersItsInterfacesAndTheBasesWithOneIdentityAndOneCount) {
  int destroyed = 0;
  ComPtr<CCollaredDog> dog = MakeComObject<CCollaredDog>(&destroyed);
  ComPtr<IUnknown> viaDog, viaCollar;
  ComPtr<ICollar> collar;
  ComPtr<IAnimal> animal;
  ComPtr<IPet> pet;
  ASSERT_EQ(static_cast<IDog*>(dog.Get())->QueryInterface(IID_PPV_ARGS(collar.GetAddressOf())), S_OK);
  EXPECT_EQ(collar->Size(), 40);
  ASSERT_EQ(collar.As(&animal), S_OK) << "the base's interfaces through the extension's";
  EXPECT_EQ(animal->Legs(), 4);
  ASSERT_EQ(collar.As(&viaCollar), S_OK);
  ASSERT_EQ(animal.As(&viaDog), S_OK);
  EXPECT_EQ(viaCollar.Get(), viaDog.Get());
  EXPECT_EQ(viaDog.Get(), static_cast<IUnknown*>(static_cast<IDog*>(dog.Get()))) << "IUnknown stays the base's";
  EXPECT_EQ(collar.As(&pet), E_NOINTERFACE);
  // Five holders, one count.
  EXPECT_EQ(collar->AddRef(), 6u);
  // The AddRef went through collar and this Release goes through animal; 6 falling to 5 shows that
  // both reach one counter.
  EXPECT_EQ(animal->Release(), 5u);
  // Four of the five holders let go, which leaves dog as the last one.
  collar = nullptr, animal = nullptr, viaDog = nullptr, viaCollar = nullptr;
  EXPECT_EQ(destroyed, 0);
  dog = nullptr;
  EXPECT_EQ(destroyed, 1);
}

TEST_F(ComTest, APartHasItsOwnInterfacesButItsOwnersCount) {
  int destroyed = 0;
  ComPtr<CTaggedDog> dog = MakeComObject<CTaggedDog>(&destroyed);
  ComPtr<IPet> tag(dog->Tag());
  EXPECT_STREQ(tag->Name(), "tag");
  ComPtr<IPet> again;
  ComPtr<IDog> notTheDog;
  ASSERT_EQ(tag.As(&again), S_OK);
  EXPECT_EQ(again.Get(), tag.Get());
  EXPECT_EQ(tag.As(&notTheDog), E_NOINTERFACE) << "a part answers only its own interfaces";
  EXPECT_FALSE(IsSameObject(tag.Get(), static_cast<IDog*>(dog.Get())));
  const long live = CoGetLiveObjectCount();
  // The dog, tag and again hold three references. This drops the count to 2, clearing again leaves
  // 1, and clearing tag destroys the owner together with the part inside it.
  dog = nullptr;
  EXPECT_EQ(destroyed, 0) << "a held part keeps its owner";
  EXPECT_EQ(CoGetLiveObjectCount(), live);
  again = nullptr;
  tag = nullptr;  // the owner's last reference
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(CoGetLiveObjectCount(), live_);
}

// A count touched during destruction must not bring it to zero again, for every base.
TEST_F(ComTest, AnAddRefAndReleaseInTheDestructorDoNotDestroyTwice) {
  int destroyed = 0;
  {
    ComPtr<CCollaredDog> dog = MakeComObject<CCollaredDog>(&destroyed);
    dog->touchInDestructor = true;
  }
  EXPECT_EQ(destroyed, 1);
  {
    ComPtr<CTaggedDog> dog = MakeComObject<CTaggedDog>(&destroyed);
    dog->touchInDestructor = true;
    ComPtr<IPet> tag(dog->Tag());
    // Leaves tag as the last holder, so destruction starts from a Release through the part at the
    // end of the block.
    dog = nullptr;
  }
  // The counter carries on from the first block: 1 plus one destruction. A repeated one would give
  // 3.
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(CoGetLiveObjectCount(), live_);
}

TEST_F(ComTest, ComPtrCountsCopiesMovesAttachAndDetach) {
  ComPtr<CDog> dog = MakeComObject<CDog>();
  IDog* raw = dog.Get();
  {
    ComPtr<CDog> copy = dog;
    // AddRef returns the new count: dog, copy and this reference make 3. The Release after it
    // undoes the probe.
    EXPECT_EQ(raw->AddRef(), 3u);
    raw->Release();
    ComPtr<CDog> moved = std::move(copy);
    EXPECT_FALSE(copy);
    // Still 3, with moved in the place of copy: a move hands the reference over without counting.
    EXPECT_EQ(raw->AddRef(), 3u);
    raw->Release();
  }
  // Gives up the pointer without releasing it, so the object lives on with a count of 1 that out
  // now stands for.
  CDog* out = dog.Detach();
  EXPECT_FALSE(dog);
  EXPECT_EQ(CoGetLiveObjectCount(), live_ + 1);
  ComPtr<CDog> again;
  again.Attach(out);  // adopts the detached reference
  // The adopted reference plus this one make 2; an Attach that added its own would give 3.
  EXPECT_EQ(static_cast<IDog*>(out)->AddRef(), 2u);
  static_cast<IDog*>(out)->Release();
}

TEST_F(ComTest, ReferenceCountsAreExactAcrossThreads) {
  ComPtr<CDog> dog = MakeComObject<CDog>();
  IDog* raw = dog.Get();
  std::vector<std::thread> threads;
  std::atomic<int> failed{0};
  for (int t = 0; t < 8; ++t) {
    // The threads share a raw pointer, which stays valid because dog keeps its reference until all
    // of them are joined. Each round takes two references, by construction and by query, and drops
    // both, 160000 rounds in total.
    threads.emplace_back([raw, &failed] {
      for (int i = 0; i < 20000; ++i) {
        ComPtr<IDog> local(raw);
        ComPtr<IPet> pet;
        if (FAILED(local.As(&pet))) failed.fetch_add(1, std::memory_order_relaxed);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failed.load(), 0);
  // Back to dog's reference plus this one. An increment or decrement lost between threads would
  // show as another number.
  EXPECT_EQ(raw->AddRef(), 2u);
  EXPECT_EQ(raw->Release(), 1u);
  dog.Reset();
  EXPECT_EQ(CoGetLiveObjectCount(), live_);
}

TEST_F(ComTest, CreationErrors) {
  ClassRegistry registry;
  registry.RegisterClass(CLSID_Dog, CreateDog);
  ScopedClassRegistry scope(registry);

  void* p = reinterpret_cast<void*>(1);
  // Without CoInitialize on this thread.
  std::thread([&] {
    // Starts as a non-null dummy, so the null check below proves that the failing call cleared it.
    void* q = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(CLSID_Dog, nullptr, CLSCTX_INPROC_SERVER, IDog::kIid, &q), CO_E_NOTINITIALIZED);
    EXPECT_EQ(q, nullptr);
  }).join();

  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  // S_FALSE still counts as an initialization. The CoUninitialize below balances it and leaves the
  // thread initialized for the cases.
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  CoUninitialize();

  // Supplies a real non-null outer object for the aggregation case.
  ComPtr<IDog> outer = MakeComObject<CDog>();
  // The first two rows succeed. Each later row changes one thing that must fail: an outer object,
  // a context without the in-process server, an unregistered CLSID, or an interface the dog lacks.
  struct Case {
    CLSID clsid;
    IUnknown* outer;
    DWORD context;
    IID iid;
    HRESULT expected;
  } cases[] = {
      {CLSID_Dog, nullptr, CLSCTX_INPROC_SERVER, IDog::kIid, S_OK},
      {CLSID_Dog, nullptr, CLSCTX_ALL, IPet::kIid, S_OK},
      {CLSID_Dog, outer.Get(), CLSCTX_INPROC_SERVER, IDog::kIid, CLASS_E_NOAGGREGATION},
      {CLSID_Dog, nullptr, CLSCTX_LOCAL_SERVER, IDog::kIid, REGDB_E_CLASSNOTREG},
      {GuidFromText("0e5c1f0a-1111-4a2b-9c3d-0000000000ff"), nullptr, CLSCTX_INPROC_SERVER, IDog::kIid,
       REGDB_E_CLASSNOTREG},
      {CLSID_Dog, nullptr, CLSCTX_INPROC_SERVER, IUnrelated::kIid, E_NOINTERFACE},
  };
  for (const auto& c : cases) {
    // Reset for each case, so a pointer left from the previous row cannot pass for a result.
    p = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(c.clsid, c.outer, c.context, c.iid, &p), c.expected);
    if (SUCCEEDED(c.expected)) {
      ASSERT_NE(p, nullptr);
      // The caller owns the reference that came back; without this Release the object would stay
      // alive after the test.
      static_cast<IUnknown*>(p)->Release();
    } else {
      EXPECT_EQ(p, nullptr);
    }
  }
  CoUninitialize();
  EXPECT_FALSE(CoIsInitializedOnThread());
}

TEST_F(ComTest, TheLastCoUninitializeReportsObjectsStillAlive) {
  CoSetLeakReport(true);
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  // Kept alive across the CoUninitialize below, so the report must count one object more than the
  // baseline.
  ComPtr<CDog> dog = MakeComObject<CDog>();
  testing::internal::CaptureStderr();
  CoUninitialize();
  const std::string report = testing::internal::GetCapturedStderr();
  EXPECT_NE(report.find(std::to_string(live_ + 1) + " object(s) still alive"), std::string::npos) << report;

  dog.Reset();
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  testing::internal::CaptureStderr();
  CoUninitialize();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "nothing alive, nothing reported";
#ifdef NDEBUG
  // Only builds with NDEBUG switch the report off again; in the others it stays on after this
  // test.
  CoSetLeakReport(false);
#endif
}

TEST_F(ComTest, TaskMemoryIsCounted) {
  void* a = CoTaskMemAlloc(10);
  EXPECT_EQ(CoTaskMemLiveBlocks(), blocks_ + 1);
  a = CoTaskMemRealloc(a, 1000);
  // A resized block still counts as one, whether or not its address changed.
  EXPECT_EQ(CoTaskMemLiveBlocks(), blocks_ + 1);
  CoTaskMemFree(a);
  CoTaskMemFree(nullptr);
  // Size zero frees the block and returns null, so the inner allocation needs no CoTaskMemFree.
  EXPECT_EQ(CoTaskMemRealloc(CoTaskMemAlloc(4), 0), nullptr);
}

}  // namespace
