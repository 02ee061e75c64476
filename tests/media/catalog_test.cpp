// The codec catalogue against fakes that count every reference: what it lists, and that it
// releases each reference it obtained exactly once and frees every media type.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com/combase.h"
#include "fake_system.h"
#include "media/codec_catalog.h"

namespace {

// Builds CCodecCatalog over a FakeSystem and reads back names, formats and reference counts. A
// test shapes the fakes, calls sys.Install() and then constructs the catalogue, whose constructor
// does the whole discovery. The fixture records the live task memory before the test body and
// compares it afterwards, so a test that only looks at names still fails on a leaked media type or
// an unbalanced reference. Inner blocks around a catalogue end its life early, so that the counts
// after the block include what its destructor did.
FakeCaps Caps(WORD channels, DWORD rate, DWORD avg) {
  FakeCaps c;
  c.wfx = WAVEFORMATEX{WAVE_FORMAT_MPEGLAYER3, channels, rate, avg, 1, 0, 0};
  return c;
}

class CatalogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EXPECT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    blocks_ = CoTaskMemLiveBlocks();
  }
  void TearDown() override {
    // A catalogue local to the test body is already destroyed here, so its media types must have
    // been freed and the count must be back at the SetUp value.
    EXPECT_EQ(CoTaskMemLiveBlocks(), blocks_) << "task memory still allocated";
    EXPECT_EQ(sys.world.Unbalanced(), "");
    CoUninitialize();
  }
  // Renders the formats as "channels/samples per second/bytes per second" in index order, so that
  // one vector comparison checks both values and order: Caps(2, 44100, 16000) reads
  // "2/44100/16000".
  std::vector<std::string> Formats(const CCodecEntry& entry) {
    std::vector<std::string> out;
    for (int i = 0; i < entry.GetSize(); ++i) {
      const CFormatEntry* f = entry.GetAt(i);
      out.push_back(std::to_string(f->GetChannels()) + "/" + std::to_string(f->GetSamplesPerSec()) + "/" +
                    std::to_string(f->GetAvgBytesPerSec()));
    }
    return out;
  }

  FakeSystem sys;
  long blocks_ = 0;
};

TEST_F(CatalogTest, WithoutDeviceEnumeratorTheCatalogueIsEmpty) {
  sys.devEnum = nullptr;
  sys.Install();
  CCodecCatalog catalog;
  EXPECT_EQ(catalog.GetSize(), 0);
  EXPECT_EQ(catalog.m_pGraph, nullptr);
}

TEST_F(CatalogTest, EmptyOrFailingCategoryLeavesItEmptyAndReleasesTheEnumerator) {
  // Empty category (S_FALSE and no enumerator), then a failing one.
  sys.devEnum->category = nullptr;
  sys.Install();
  {
    CCodecCatalog catalog;
    EXPECT_EQ(catalog.GetSize(), 0);
  }
  EXPECT_EQ(sys.devEnum->releases(), 1);
  ASSERT_EQ(sys.devEnum->asked.size(), 1u);
  EXPECT_EQ(sys.devEnum->asked[0], CLSID_AudioCompressorCategory);

  // The fakes are changed after Install() and not installed again; the next catalogue sees the new
  // state because it asks the same enumerator object.
  sys.devEnum->category = sys.category;
  sys.devEnum->failWith = E_FAIL;
  {
    CCodecCatalog catalog;
    EXPECT_EQ(catalog.GetSize(), 0);
  }
  // The count is cumulative: one release from the first catalogue and one from this one, although
  // this time the category call failed.
  EXPECT_EQ(sys.devEnum->releases(), 2);
  EXPECT_EQ(sys.category->addRefs(), 0);
}

TEST_F(CatalogTest, ReleasesInTheirOrderAndTearsDownEverything) {
  FakeCaps withUnk = Caps(2, 44100, 16000);
  // Gives the first media type a pUnk, so that freeing the type has a reference to release. The
  // second format has none, which is why only unk0 shows up in the destructor's log.
  withUnk.withUnk = true;
  sys.AddCodec("MPEG Layer-3", {{withUnk, Caps(1, 22050, 2000)}});
  sys.Install();
  {
    CCodecCatalog catalog;
    ASSERT_EQ(catalog.GetSize(), 1);
    EXPECT_STREQ(catalog[0]->m_strName, "MPEG Layer-3");
    EXPECT_EQ(Formats(*catalog[0]), (std::vector<std::string>{"2/44100/16000", "1/22050/2000"}));
    // The moniker's reference went to the entry; everything else is gone already.
    EXPECT_EQ(sys.category->monikers[0]->refs(), 1);
    // What was obtained last goes first: the pin's config before the pin, the pin before its
    // enumerator, then the filter. The category and the device enumerator stay until the walk is
    // over.
    EXPECT_EQ(sys.world.releaseLog(),
              (std::vector<std::string>{"codec0.bag", "codec0.filter0.config0", "codec0.filter0.out0",
                                        "codec0.filter0.enumPins", "codec0.filter0", "category", "devEnum"}));
    // Emptied so that the comparison after the block shows only what the destructor releases.
    sys.world.releaseLog().clear();
    // The format entries still hold their media types in task memory at this point; without this
    // check the balance in TearDown could also hold for a catalogue that kept none.
    EXPECT_NE(CoTaskMemLiveBlocks(), blocks_);
  }
  // Format entries first (their pUnk), then the moniker.
  EXPECT_EQ(sys.world.releaseLog(), (std::vector<std::string>{"codec0.filter0.config0.unk0", "codec0.moniker"}));
}

TEST_F(CatalogTest, CodecWithoutPropertyBagIsLeftOutAndItsMonikerReleasedOnce) {
  sys.AddCodec("first", {{Caps(1, 8000, 1000)}});
  FakeMoniker* broken = sys.AddCodec("broken", {{Caps(1, 8000, 1000)}});
  broken->bag = nullptr;
  sys.AddCodec("third", {{Caps(2, 48000, 24000)}});
  sys.Install();
  CCodecCatalog catalog;
  ASSERT_EQ(catalog.GetSize(), 2);
  EXPECT_STREQ(catalog[0]->m_strName, "first");
  EXPECT_STREQ(catalog[1]->m_strName, "third");
  EXPECT_EQ(broken->refs(), 0);
  // Together with refs() at 0 this rules out both a leak and a second release. The bag is read
  // before the filter is made, so binds stays 0.
  EXPECT_EQ(broken->releases(), 1);
  EXPECT_EQ(broken->binds, 0);
}

TEST_F(CatalogTest, CodecWhoseFilterCannotBeMadeOrEnumeratedIsListedWithoutFormats) {
  FakeMoniker* unbound = sys.AddCodec("unbound", {{Caps(1, 8000, 1000)}});
  unbound->makeFilter = nullptr;
  FakeMoniker* noPins = sys.AddCodec("no pins", {});
  FakeFilter* pinless = sys.world.Make<FakeFilter>("pinless");
  // The filter itself is made here and only its pin enumeration fails, so unlike the first codec
  // there is a filter reference that has to be given back.
  pinless->enumPinsResult = E_FAIL;
  noPins->makeFilter = [pinless] { return pinless; };
  sys.Install();
  CCodecCatalog catalog;
  ASSERT_EQ(catalog.GetSize(), 2);
  EXPECT_EQ(catalog[0]->GetSize(), 0);
  EXPECT_EQ(catalog[1]->GetSize(), 0);
  EXPECT_EQ(pinless->refs(), 0);
  EXPECT_EQ(pinless->releases(), 1);
}

TEST_F(CatalogTest, FormatsOfTwoOutputPinsInPinOrderInputPinsPassedOver) {
  sys.AddCodec("two pins", {{Caps(1, 8000, 1000), Caps(2, 8000, 2000)}, {Caps(1, 16000, 3000)}}, 1);
  sys.Install();
  CCodecCatalog catalog;
  ASSERT_EQ(catalog.GetSize(), 1);
  // The list is flat: both formats of the first output pin, then the one of the second, with no
  // trace of where a pin ended.
  EXPECT_EQ(Formats(*catalog[0]), (std::vector<std::string>{"1/8000/1000", "2/8000/2000", "1/16000/3000"}));
}

TEST_F(CatalogTest, OutputPinWithoutStreamConfigAndFailingCountContributeNothing) {
  FakeMoniker* m = sys.AddCodec("odd pins", {});
  FakeFilter* filter = sys.world.Make<FakeFilter>("filter");
  FakePin* bare = sys.world.Make<FakePin>("bare", PINDIR_OUTPUT, nullptr);
  FakeStreamConfig* uncountable = sys.world.Make<FakeStreamConfig>("uncountable");
  uncountable->caps = {Caps(1, 8000, 1000)};
  // The config does hold a capability, so "1/8000/1000" would appear in the list if the failed
  // count were ignored.
  uncountable->failCount = true;
  FakeStreamConfig* good = sys.world.Make<FakeStreamConfig>("good");
  good->caps = {Caps(2, 44100, 4000)};
  filter->pins = {bare, sys.world.Make<FakePin>("counting", PINDIR_OUTPUT, uncountable),
                  sys.world.Make<FakePin>("fine", PINDIR_OUTPUT, good)};
  m->makeFilter = [filter] { return filter; };
  sys.Install();
  CCodecCatalog catalog;
  EXPECT_EQ(Formats(*catalog[0]), (std::vector<std::string>{"2/44100/4000"}));
  EXPECT_EQ(bare->configQueries, 1);
}

TEST_F(CatalogTest, FailingCapabilityIndexIsSkippedOthersKeepTheirOrder) {
  FakeCaps failing = Caps(1, 11025, 999);
  failing.hr = E_FAIL;
  // Indices 1 and 3 fail, so five indices give three entries. An entry's position is therefore not
  // its capability index: 32000 Hz is index 2 on the pin and entry 1 in the catalogue.
  sys.AddCodec("gappy", {{Caps(1, 8000, 1000), failing, Caps(2, 32000, 4000), failing, Caps(1, 48000, 6000)}});
  sys.Install();
  CCodecCatalog catalog;
  EXPECT_EQ(Formats(*catalog[0]), (std::vector<std::string>{"1/8000/1000", "2/32000/4000", "1/48000/6000"}));
}

TEST_F(CatalogTest, MissingOrShortFormatBlocksGiveAllBitsSet) {
  FakeCaps none = Caps(2, 44100, 16000);
  none.hasMediaType = false;  // S_OK and no media type: an entry without one
  FakeCaps noBlock = Caps(2, 44100, 16000);
  noBlock.cbFormat = 0;
  FakeCaps shortBlock = Caps(2, 44100, 16000);
  shortBlock.cbFormat = 17;  // one byte short of a WAVEFORMATEX: never read
  sys.AddCodec("odd types", {{none, noBlock, shortBlock, Caps(6, 48000, 24000)}});
  sys.Install();
  CCodecCatalog catalog;
  ASSERT_EQ(catalog[0]->GetSize(), 4);
  EXPECT_EQ(catalog[0]->GetAt(0)->m_pmt, nullptr);
  // Entry 0 has no media type and entries 1 and 2 have a block too small to read. The getters
  // answer with all bits set in their own width, 16 bits for the channels and 32 for the rates.
  // Entry 3 shows that a good type after them is still read.
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const CFormatEntry* f = catalog[0]->GetAt(i);
    EXPECT_EQ(f->GetChannels(), 0xFFFF);
    EXPECT_EQ(f->GetSamplesPerSec(), 0xFFFFFFFFu);
    EXPECT_EQ(f->GetAvgBytesPerSec(), 0xFFFFFFFFu);
  }
  EXPECT_EQ(catalog[0]->GetAt(3)->GetChannels(), 6);
}

TEST_F(CatalogTest, UnreadableNamesGetPlaceholdersByPosition) {
  FakeMoniker* unnamed = sys.AddCodec("x", {});
  unnamed->bag->friendlyName.reset();
  FakeMoniker* number = sys.AddCodec("x", {});
  // The bag answers with a number instead of a string, which counts as unreadable just as a
  // missing name does.
  number->bag->nameIsNumber = true;
  FakeMoniker* accented = sys.AddCodec("x", {});
  accented->bag->friendlyName = u"Caf\u00e9 \u266B";
  sys.Install();
  CCodecCatalog catalog;
  ASSERT_EQ(catalog.GetSize(), 3);
  EXPECT_STREQ(catalog[0]->m_strName, "(unnamed codec 0)");
  EXPECT_STREQ(catalog[1]->m_strName, "(unnamed codec 1)");
  // The name arrives as UTF-16 and is stored as UTF-8: U+00E9 takes two bytes and U+266B three.
  EXPECT_STREQ(catalog[2]->m_strName, "Caf\xC3\xA9 \xE2\x99\xAB");
}

TEST_F(CatalogTest, WalkEndsOnAnyResultButSOk) {
  sys.AddCodec("only", {});
  // The enumerator ends with an error instead of the usual S_FALSE; the codec read before it must
  // stay listed.
  sys.category->endResult = E_UNEXPECTED;
  sys.Install();
  CCodecCatalog catalog;
  EXPECT_EQ(catalog.GetSize(), 1);
}

TEST_F(CatalogTest, DestructorLeavesTheGraphAlone) {
  sys.Install();
  FakeGraphScript script;
  FakeGraph* graph = sys.world.Make<FakeGraph>("graph", &script);
  {
    CCodecCatalog catalog;
    // Left set when the catalogue dies, so a Release in the destructor would show in the count
    // below.
    catalog.m_pGraph = graph;  // not a reference the catalogue owns
  }
  EXPECT_EQ(graph->releases(), 0);
}

}  // namespace
