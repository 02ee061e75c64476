// The encoding job against a fake graph and fake filters that count every reference: the
// steps in their order, every way a job can end, the estimate and the titles.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "com/strconv.h"
#include "dshow/errors.h"
#include "fake_system.h"
#include "job_fixture.h"
#include "media/codec_catalog.h"

namespace {

using Strings = std::vector<std::string>;

// "SetFormat codec0.filter3.config0" -> "SetFormat codec0.filter.config0".
std::string WithoutFilterNumber(std::string s) {
  // The search is case-sensitive, so "AddFilter Parser" has no match and comes back unchanged.
  const std::size_t at = s.find("filter");
  if (at == std::string::npos) return s;
  std::size_t end = at + 6;
  while (end < s.size() && s[end] >= '0' && s[end] <= '9') ++end;
  // Drops the digits only. In "SetFormat codec0.filter3.config0" the word starts at 17, so the
  // digits run from 23 to 24 and one character goes; the 0 after "config" stays.
  return s.erase(at + 6, end - at - 6);
}

// Fetches the system's text for a result, so the tests state which HRESULT a message must stand
// for and not its wording. The buffer starts zeroed and is a valid string even if nothing is
// written to it.
std::string ErrorText(HRESULT hr) {
  char text[1024] = {};
  AMGetErrorTextA(hr, text, 1024);
  return text;
}

// One codec ("codec0") with two formats: 16000 bytes a second, and one without a media type.
class EncodeTest : public JobFixture {
 protected:
  // Prepares the fakes but does not install them: a test can still change them before it calls
  // Build().
  void SetUp() override {
    JobFixture::SetUp();
    FakeCaps mp3;
    mp3.wfx = WAVEFORMATEX{WAVE_FORMAT_MPEGLAYER3, 2, 44100, 16000, 1, 0, 0};
    FakeCaps none;
    // Format 1 has no media type and so no byte rate, which leaves a job without an estimate.
    none.hasMediaType = false;
    moniker = sys.AddCodec("MPEG Layer-3", {{mp3, none}});
    sys.UseJobFakes();
    source = Path("source.wav");
    dest = Path("dest.mp3");
    // The fake graph writes its passes to this path. A test that changes dest and wants the output
    // there has to change this too.
    sys.script.destPath = dest;
  }
  void TearDown() override {
    // The catalogue still owns the moniker's reference and the media types, so it must be gone
    // before either balance is checked.
    catalog.reset();
    EXPECT_EQ(sys.world.Unbalanced(), "");
    EXPECT_EQ(CoTaskMemLiveBlocks(), baseBlocks);
    JobFixture::TearDown();
  }
  // Installs the fakes and builds the catalogue; clears what its discovery logged.
  void Build() {
    sys.Install();
    catalog = std::make_unique<CCodecCatalog>();
    ASSERT_EQ(catalog->GetSize(), 1);
    ASSERT_EQ((*catalog)[0]->GetSize(), 2);
    // Discovery binds the codec and releases references as well; with both logs emptied, the tests
    // compare only what the job did.
    sys.world.releaseLog().clear();
    sys.world.events().clear();
  }
  void Encode(int format = 0) { catalog->Encode(source.c_str(), dest.c_str(), 0, format); }

  FakeSystem sys;
  FakeMoniker* moniker = nullptr;
  std::unique_ptr<CCodecCatalog> catalog;
  std::string source, dest;
};

TEST_F(EncodeTest, CompletingJobRunsTheStepsInOrderAndReleasesInOrder) {
  Build();
  MakeFile(source, 1760000);  // 10 s: estimate 160000
  MakeFile(dest, 5);          // an earlier destination, which the graph's writer replaces
  // One entry for each wait: its result, the event code and the destination's size by then.
  // E_ABORT is a wait that timed out, so the job goes on. 80000 of 160000 gives "50 %", and the
  // completing pass gives "100 %" before "Complete".
  sys.script.passes = {{E_ABORT, 0, 80000}, {S_OK, EC_COMPLETE, 160000}};
  Encode();

  EXPECT_EQ(titles(), (Strings{"50 %", "100 %", "Complete"}));
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(catalog->m_pGraph, nullptr);
  // The format is set after RenderFile, because only then is the codec's output pin connected into
  // a graph, and before Run. The two waits match the two passes.
  EXPECT_EQ(sys.world.events(), (Strings{"AddFilter WavDest", "BindToObject codec0.moniker", "AddFilter ACM Codec",
                                         "AddFilter Parser", "AddFilter File Writer", "SetFileName", "RenderFile",
                                         "SetFormat codec0.filter1.config0", "Run", "Wait 1000", "Wait 1000", "Stop"}));
  // The codec filter at index 1 is made anew for the job, so there is no fixture pointer to
  // compare it with.
  ASSERT_EQ(sys.graph->added.size(), 4u);
  EXPECT_EQ(sys.graph->added[0].first, static_cast<IBaseFilter*>(sys.wavDest));
  EXPECT_EQ(sys.graph->added[2].first, static_cast<IBaseFilter*>(sys.parser));
  EXPECT_EQ(sys.graph->added[3].first, static_cast<IBaseFilter*>(sys.fileWriter));
  EXPECT_EQ(WideToUtf8(sys.fileSink->fileName), dest);
  EXPECT_EQ(WideToUtf8(sys.graph->renderedFile), source);
  // It is filter1 because discovery already made filter0. The pin and its enumerator appear twice,
  // for setting the format and for the look at the pins after the render. The graph goes last,
  // after the filters that were added to it.
  EXPECT_EQ(sys.world.releaseLog(),
            (Strings{"fileSink", "codec0.filter1.out0", "codec0.filter1.enumPins", "codec0.filter1.config0",
                     "codec0.filter1.out0", "codec0.filter1.enumPins", "graph.event", "graph.control", "codec0.filter1",
                     "wavDest", "parser", "fileWriter", "graph"}));
  // The job borrowed the catalogue's moniker and media type and kept them.
  EXPECT_EQ(moniker->refs(), 1);
}

// One way for a job to fail. beforeInstall changes the fakes before discovery, afterCatalogue once
// the catalogue is built; a codec that cannot be bound needs the second, because Build() insists
// on a codec with two formats.
struct FailureCase {
  const char* name;
  void (*beforeInstall)(FakeSystem&);
  void (*afterCatalogue)(FakeSystem&);
  HRESULT result;           // the result whose text the one message box shows
  bool destinationWritten;  // the fake graph's passes wrote the destination
  Strings releases;         // in order
  Strings titles;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// Adds the parameter to the fixture, so each row gets a fresh FakeSystem and the balance checks of
// TearDown.
class EncodeFailureTest : public EncodeTest, public ::testing::WithParamInterface<FailureCase> {};

void Nothing(FakeSystem&) {}

// The failures' rows, each laid out to read as a row; the formatter keeps out.
// clang-format off
// After a render the job looks at the codec's pins once more (is its input connected?).
const Strings kAllReleased = {"fileSink",    "codec0.filter1.out0", "codec0.filter1.enumPins",
                              "codec0.filter1.config0", "codec0.filter1.out0",
                              "codec0.filter1.enumPins", "codec0.filter1", "wavDest",
                              "parser",      "fileWriter", "graph"};

// Runs one row through the same job: an estimate of 160000 and an earlier destination of 5 bytes.
// The messages, titles and release order are compared exactly, so a reference released too early
// fails the row even when the totals balance.
TEST_P(EncodeFailureTest, EndsWithOneMessageAndEverythingReleased) {
  const FailureCase& c = GetParam();
  c.beforeInstall(sys);
  Build();
  c.afterCatalogue(sys);
  // 1760000 bytes count as 10 s, which at 16000 bytes a second makes the 160000 that the rows'
  // percentages refer to.
  MakeFile(source, 1760000);
  MakeFile(dest, 5);
  Encode();

  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], ErrorText(c.result));
  EXPECT_EQ(titles(), c.titles);
  EXPECT_EQ(catalog->m_pGraph, nullptr);
  // The job deletes nothing: the earlier 5-byte destination survives every failure, unless the
  // fake graph, which writes the destination in place, wrote over it.
  EXPECT_EQ(SizeOf(dest) == 5, !c.destinationWritten);
  // The order is part of the check: the graph stays to the end in each row that has one, whichever
  // step failed.
  EXPECT_EQ(sys.world.releaseLog(), c.releases);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, EncodeFailureTest,
    ::testing::Values(
        FailureCase{"NoGraph", [](FakeSystem& s) { s.makeGraph = nullptr; }, Nothing, REGDB_E_CLASSNOTREG, false, {}, {}},
        FailureCase{"CodecNotBound", Nothing, [](FakeSystem& s) { s.category->monikers[0]->makeFilter = nullptr; },
                    E_FAIL, false, {"wavDest", "graph"}, {}},
        FailureCase{"NoFileWriter", [](FakeSystem& s) { s.makeFileWriter = nullptr; }, Nothing, REGDB_E_CLASSNOTREG,
                    false, {"codec0.filter1", "wavDest", "parser", "graph"}, {}},
        FailureCase{"NoFileSink", [](FakeSystem& s) { s.fileWriterHasSink = false; }, Nothing, E_NOINTERFACE, false,
                    {"codec0.filter1", "wavDest", "parser", "fileWriter", "graph"}, {}},
        FailureCase{"RenderFails", [](FakeSystem& s) { s.script.renderResult = SFX_E_NOT_WAVE; }, Nothing,
                    SFX_E_NOT_WAVE, false,
                    {"fileSink", "codec0.filter1", "wavDest", "parser", "fileWriter", "graph"}, {}},
        FailureCase{"NoMediaControl", [](FakeSystem& s) { s.script.hasMediaControl = false; }, Nothing,
                    E_NOINTERFACE, false, kAllReleased, {}},
        FailureCase{"RunFails", [](FakeSystem& s) { s.script.runResult = SFX_E_ENCODER_OPEN; }, Nothing,
                    SFX_E_ENCODER_OPEN, false,
                    {"fileSink", "codec0.filter1.out0", "codec0.filter1.enumPins", "codec0.filter1.config0", "codec0.filter1.out0", "codec0.filter1.enumPins",
                     "graph.control", "codec0.filter1", "wavDest", "parser", "fileWriter", "graph"},
                    {}},
        FailureCase{"NoMediaEvent", [](FakeSystem& s) { s.script.hasMediaEvent = false; }, Nothing, E_NOINTERFACE,
                    false,
                    {"fileSink", "codec0.filter1.out0", "codec0.filter1.enumPins", "codec0.filter1.config0", "codec0.filter1.out0", "codec0.filter1.enumPins",
                     "graph.control", "codec0.filter1", "wavDest", "parser", "fileWriter", "graph"},
                    {}},
        FailureCase{"ErrorAbort",
                    [](FakeSystem& s) {
                      // Of the estimated 160000 bytes, 40000 give "25 %" and 60000 give 37.5, cut
                      // to "37 %". The title is written for the aborting pass too, before the job
                      // ends.
                      s.script.passes = {{E_ABORT, 0, 40000}, {S_OK, EC_ERRORABORT, 60000}};
                      // The wait reports only the event code; the reason travels as the parameter
                      // of the queued event, and the job has to read it there to show
                      // SFX_E_WRITE_FAILED.
                      s.script.queuedEvents = {{EC_ERRORABORT, static_cast<LONG_PTR>(SFX_E_WRITE_FAILED)}};
                    },
                    Nothing, SFX_E_WRITE_FAILED, true,
                    {"fileSink", "codec0.filter1.out0", "codec0.filter1.enumPins", "codec0.filter1.config0", "codec0.filter1.out0", "codec0.filter1.enumPins",
                     "graph.event", "graph.control", "codec0.filter1", "wavDest", "parser", "fileWriter", "graph"},
                    {"25 %", "37 %"}},
        FailureCase{"UserAbort", [](FakeSystem& s) { s.script.passes = {{S_OK, EC_USERABORT, 0}}; }, Nothing, E_ABORT,
                    true,
                    {"fileSink", "codec0.filter1.out0", "codec0.filter1.enumPins", "codec0.filter1.config0", "codec0.filter1.out0", "codec0.filter1.enumPins",
                     "graph.event", "graph.control", "codec0.filter1", "wavDest", "parser", "fileWriter", "graph"},
                    {"0 %"}},
        FailureCase{"FailedWait", [](FakeSystem& s) { s.script.passes = {{VFW_E_WRONG_STATE, 0, -1}}; }, Nothing,
                    VFW_E_WRONG_STATE, false,
                    {"fileSink", "codec0.filter1.out0", "codec0.filter1.enumPins", "codec0.filter1.config0", "codec0.filter1.out0", "codec0.filter1.enumPins",
                     "graph.event", "graph.control", "codec0.filter1", "wavDest", "parser", "fileWriter", "graph"},
                    {"0 %"}}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(EncodeTest, RunFailureAndAbortsNeverWriteComplete) {
  // Run failing: no Stop (the graph never ran); an abort: stopped.
  sys.script.runResult = E_FAIL;
  Build();
  MakeFile(source, 176000);
  Encode();
  // Still 0 after the first job, so the single stop counted further down belongs to the abort
  // alone.
  EXPECT_EQ(sys.script.stops, 0);
  sys.script.runResult = S_OK;
  // With no queued event there is no reason to read, so the message falls back to the text of
  // E_FAIL.
  sys.script.passes = {{S_OK, EC_ERRORABORT, 0}};  // nothing queued: the generic failure
  Encode();
  EXPECT_EQ(sys.script.stops, 1);
  // The same text twice, from different causes: the first is the result of Run itself, the second
  // the fallback.
  EXPECT_EQ(messages, (Strings{ErrorText(E_FAIL), ErrorText(E_FAIL)}));
  for (const std::string& t : titles()) EXPECT_NE(t, "Complete");
}

TEST_F(EncodeTest, NoMediaEventStopsTheGraph) {
  sys.script.hasMediaEvent = false;
  Build();
  MakeFile(source, 176000);
  Encode();
  // The event interface is asked for after Run has succeeded, so the graph is already running when
  // the job gives up and has to be stopped, though nothing was waited for.
  EXPECT_EQ(sys.script.stops, 1);
  EXPECT_EQ(sys.script.waits, 0);
}

TEST_F(EncodeTest, MissingWavDestOrParserIsNeitherAddedNorReleased) {
  // Two ways to be missing: here the factory runs and yields null, while the parser has no factory
  // at all. The job treats both filters as optional and completes.
  sys.makeWavDest = [] { return static_cast<FakeFilter*>(nullptr); };  // creation fails
  sys.makeParser = nullptr;                                            // not registered
  Build();
  MakeFile(source, 176000);
  Encode();
  EXPECT_EQ(titles().back(), "Complete");
  EXPECT_TRUE(messages.empty());
  // With no WavDest to add, binding the codec is the first thing logged.
  EXPECT_EQ(sys.world.events()[0], "BindToObject codec0.moniker");
  ASSERT_EQ(sys.graph->added.size(), 2u);
  EXPECT_EQ(sys.graph->added[0].second, u"ACM Codec");
  EXPECT_EQ(sys.graph->added[1].second, u"File Writer");
}

// The estimate is the source size divided by 176000, cut to whole seconds, times the format's
// bytes per second. If that comes to 0 the titles show kilobytes instead: 175999 bytes are 0 s, so
// 1024 and 3072 written read "1 KB" and "3 KB".
struct EstimateCase {
  const char* name;
  unsigned long long sourceSize;
  int format;
  std::vector<long long> destSizes;  // one pass each; the last one completes
  Strings titles;
};

void PrintTo(const EstimateCase& c, std::ostream* os) { *os << c.name; }

class EncodeEstimateTest : public EncodeTest, public ::testing::WithParamInterface<EstimateCase> {};

// Turns the sizes into passes and expects one title for each, plus "Complete". 1000000 source
// bytes are 5.68 s, cut to 5, so the estimate is 80000 and 40000 written reads "50 %". Nothing
// caps the figure: 240000 of 160000 reads "150 %".
TEST_P(EncodeEstimateTest, TitlesArePercentagesOfTheEstimate) {
  const EstimateCase& c = GetParam();
  Build();
  MakeFile(source, c.sourceSize);
  for (std::size_t i = 0; i < c.destSizes.size(); ++i) {
    const bool last = i + 1 == c.destSizes.size();
    // Every pass but the last is a timed-out wait, which keeps the job in its loop; the last one
    // completes it.
    sys.script.passes.push_back({last ? S_OK : E_ABORT, last ? EC_COMPLETE : 0, c.destSizes[i]});
  }
  Encode(c.format);
  EXPECT_EQ(titles(), c.titles);
  EXPECT_TRUE(messages.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Estimates, EncodeEstimateTest,
    ::testing::Values(EstimateCase{"OneSecond", 176000, 0, {8000, 16000}, {"50 %", "100 %", "Complete"}},
                      EstimateCase{"UnderOneSecond", 175999, 0, {1024, 3072}, {"1 KB", "3 KB", "Complete"}},
                      EstimateCase{"WorkedExample", 1760000, 0, {80000, 240000}, {"50 %", "150 %", "Complete"}},
                      EstimateCase{"TruncatedSeconds", 1000000, 0, {40000}, {"50 %", "Complete"}},
                      EstimateCase{"NoByteRate", 1760000, 1, {2048}, {"2 KB", "Complete"}},
                      // 704 MB of source at 16000 B/s: estimate 64,000,000; 640 MB written is 1000 %,
                      // and dest * 100 is far past 32 bits.
                      EstimateCase{"HundredsOfMegabytes",
                                   176000ull * 4000,
                                   0,
                                   {63360000, 64000000, 640000000},
                                   {"99 %", "100 %", "1000 %", "Complete"}}),
    [](const ::testing::TestParamInfo<EstimateCase>& info) { return std::string(info.param.name); });

TEST_F(EncodeTest, UnreadableSourceGivesNoEstimate) {
  Build();
  // No source file is made, so its size cannot be read and the 4096 bytes written show as "4 KB".
  sys.script.passes = {{S_OK, EC_COMPLETE, 4096}};
  Encode();  // the fake graph renders a source that does not exist
  EXPECT_EQ(titles(), (Strings{"4 KB", "Complete"}));
}

TEST_F(EncodeTest, TwoJobsInARowEachBuildTheirOwnGraph) {
  Build();
  MakeFile(source, 352000);
  sys.script.passes = {{S_OK, EC_COMPLETE, 32000}};
  Encode();
  // Kept to be compared and asked for its count after the job has dropped it; the fakes outlive
  // their last release.
  FakeGraph* first = sys.graph;
  // Index 1 is the codec, because WavDest is added before it.
  FakeFilter* firstCodec = static_cast<FakeFilter*>(sys.graph->added[1].first);
  sys.script.passes = {{S_OK, EC_COMPLETE, 16000}};
  Encode();
  EXPECT_NE(sys.graph, first);
  EXPECT_NE(static_cast<FakeFilter*>(sys.graph->added[1].first), firstCodec);
  EXPECT_EQ(sys.graphsMade, 2);
  EXPECT_EQ(moniker->binds, 3);  // discovery, then one per job
  EXPECT_EQ(moniker->refs(), 1);
  EXPECT_EQ(first->refs(), 0);
  // 352000 source bytes are 2 s and an estimate of 32000: the first job writes all of it, the
  // second 16000. The second starts its own count and does not continue from the first.
  EXPECT_EQ(titles(), (Strings{"100 %", "Complete", "50 %", "Complete"}));
  EXPECT_EQ(catalog->m_pGraph, nullptr);
}

TEST_F(EncodeTest, TheDestinationsExtensionChangesNothing) {
  Build();
  MakeFile(source, 176000);
  std::vector<Strings> runs;
  for (const char* name : {"out.mp3", "out.wav", "out", "out.txt"}) {
    dest = Path(name);
    // The fake graph has to write where the job looks for the size, so the path moves along with
    // dest.
    sys.script.destPath = dest;
    sys.world.events().clear();
    Encode();
    Strings events;
    for (const std::string& e : sys.world.events())  // each job binds a codec filter of its own
      events.push_back(WithoutFilterNumber(e));
    runs.push_back(events);
  }
  // One less than in the completing job above, which waits twice. The fixed number also keeps four
  // empty lists from passing as equal.
  EXPECT_EQ(runs[0].size(), 11u);
  for (const Strings& r : runs) EXPECT_EQ(r, runs[0]);
}

TEST_F(EncodeTest, WithoutMainWindowTheTitleIsSkipped) {
  Build();
  MakeFile(source, 176000);
  // With no application thread there is no main window to carry a title. The job must still run
  // through to the stop, without a message.
  AfxSetThread(nullptr);
  Encode();
  EXPECT_TRUE(titles().empty());
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(sys.script.stops, 1);
}

// --- The destination before the job -----------------------------------------------------------

class SameFileTest : public EncodeTest, public ::testing::WithParamInterface<const char*> {};

// Four ways for the destination to be the source itself. Writing there would destroy the input, so
// the job has to refuse before it makes a graph.
TEST_P(SameFileTest, RefusesBeforeTouchingAnything) {
  Build();
  MakeFile(source, 176000);
  const std::string how = GetParam();
  if (how == "same name") dest = source;
  // The folder must exist for "sub/.." to resolve; without it the path would name nothing and the
  // case would not test the comparison.
  if (how == "other spelling") dest = Path("./sub/../source.wav"), std::filesystem::create_directory(Path("sub"));
  if (how == "symbolic link") dest = Path("link.wav"), std::filesystem::create_symlink(source, dest);
  // Both names are equally real and no path clean-up makes them equal, so only the identity of the
  // file on disk gives this case away.
  if (how == "hard link") dest = Path("hard.wav"), std::filesystem::create_hard_link(source, dest);
  Encode();
  EXPECT_EQ(messages, (Strings{"The source and the destination are the same file."}));
  // Counts the graphs made since the fixture was set up, so 0 shows that the refusal came before
  // any step of the job.
  EXPECT_EQ(sys.graphsMade, 0);
  EXPECT_TRUE(titles().empty());
  EXPECT_EQ(SizeOf(source), 176000);
  EXPECT_TRUE(Exists(dest));
}

INSTANTIATE_TEST_SUITE_P(Spellings, SameFileTest,
                         ::testing::Values("same name", "other spelling", "symbolic link", "hard link"));

TEST_F(EncodeTest, AFailedJobDeletesNothingAtTheDestination) {
  // The render comes after SetFileName, so the file writer already has the destination's name when
  // each of these jobs fails.
  sys.script.renderResult = E_FAIL;  // the job ends where it used to have deleted the destination
  Build();
  MakeFile(source, 176000);
  const std::string other = Path("other.bin");
  MakeFile(other, 7);

  dest = Path("fifo");
  ASSERT_EQ(::mkfifo(dest.c_str(), 0600), 0);
  Encode();
  struct stat st {};
  // lstat looks at the name itself and opens nothing, so it cannot hang on a pipe that has no
  // reader.
  ASSERT_EQ(::lstat(dest.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  dest = Path("folder");
  std::filesystem::create_directory(dest);
  Encode();
  EXPECT_TRUE(std::filesystem::is_directory(dest));

  dest = Path("link-to-other");
  std::filesystem::create_symlink(other, dest);
  Encode();
  EXPECT_TRUE(std::filesystem::is_symlink(dest));  // the link stays
  EXPECT_EQ(SizeOf(other), 7);                     // and so does what it points to

  dest = Path("earlier.wav");
  MakeFile(dest, 5);
  Encode();
  EXPECT_EQ(SizeOf(dest), 5);

  dest = Path("missing");
  Encode();
  // A failing job must not leave a new file behind either.
  EXPECT_FALSE(Exists(dest));
  EXPECT_EQ(messages.size(), 5u);  // one per job: the failed render
}

}  // namespace
