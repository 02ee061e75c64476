/*
 * Builds graphs out of small test filters and checks which connections the graph builder makes,
 * which it takes back and which error it reports. A test adds its filters, sometimes after
 * registering further ones in the fixture's class table, then calls RenderFile, Render or Connect
 * and reads the outcome with FilterNames and ChainFrom. Order matters twice: filters are listed
 * newest first, and a test may depend on a recently added filter being tried before an older one.
 * Failed renders are checked for what they leave behind as well as for their code.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "engine_fixture.h"
#include "temp_dir.h"

namespace sfx_test {
namespace {

// The names come in the enumerator's own order, newest filter first, and the expected lists in the
// tests rely on it. The loop ends on the first result other than S_OK, so an error in the middle
// would show as a short list.
std::vector<std::string> FilterNames(IGraphBuilder* graph) {
  std::vector<std::string> names;
  ComPtr<IEnumFilters> e;
  graph->EnumFilters(e.GetAddressOf());
  for (;;) {
    // A fresh pointer on each turn gives back the previous filter's reference before the next one
    // is fetched.
    ComPtr<IBaseFilter> f;
    if (e->Next(1, f.GetAddressOf(), nullptr) != S_OK) break;
    names.push_back(FilterName(f.Get()));
  }
  return names;
}

// The lookup's result code is dropped, so a caller that needs to know whether the filter exists
// must test the pointer or call FindFilterByName itself.
ComPtr<IBaseFilter> Find(IGraphBuilder* graph, const char16_t* name) {
  ComPtr<IBaseFilter> f;
  graph->FindFilterByName(name, f.GetAddressOf());
  return f;
}

// Only input pins count. The tests use this after a failed or backed-out render to see that no
// upstream connection was left on a filter.
bool InputConnected(CBaseFilter* f) {
  for (int i = 0; i < f->GetPinCount(); ++i)
    if (f->GetPin(i)->Direction() == PINDIR_INPUT && f->GetPin(i)->IsConnected()) return true;
  return false;
}

// The conversion graph's shape, with stand-ins: a WAV destination (coded audio in, a byte
// stream out), an encoder (PCM in, coded out), the parser, and a writer that takes streams only.
struct ConversionGraph {
  // The struct keeps its own references, so a test can change a filter's settings or read the
  // writer's bytes after the graph has been built.
  ComPtr<CTestTransform> wavDest = MakeTestFilter<CTestTransform>();
  ComPtr<CTestEncoder> codec = MakeTestFilter<CTestEncoder>();
  ComPtr<CTestParser> parser = MakeTestFilter<CTestParser>();
  ComPtr<CTestRenderer> writer = MakeTestFilter<CTestRenderer>();

  explicit ConversionGraph(IGraphBuilder* graph) {
    // The types leave one way through these four: the codec turns the parser's PCM into coded
    // audio, only WavDest takes that, and its stream goes to the writer.
    wavDest->accept = {MEDIATYPE_Audio, kCodedSubtype};
    wavDest->outputMajor = MEDIATYPE_Stream;
    wavDest->outputSubtype = MEDIASUBTYPE_WAVE;
    // GUID_NULL as the subtype lets any subtype of the major type in, here the WAVE stream that
    // WavDest makes.
    writer->accept = {MEDIATYPE_Stream, GUID_NULL};
    EXPECT_EQ(graph->AddFilter(wavDest.Get(), u"WavDest"), S_OK);
    EXPECT_EQ(graph->AddFilter(codec.Get(), u"ACM Codec"), S_OK);
    EXPECT_EQ(graph->AddFilter(parser.Get(), u"Parser"), S_OK);
    EXPECT_EQ(graph->AddFilter(writer.Get(), u"File Writer"), S_OK);
  }
};

class GraphBuild : public EngineTest {};

TEST_F(GraphBuild, AddEnumerateFindAndRemove) {
  ComPtr<IGraphBuilder> graph = NewGraph();
  auto a = MakeTestFilter<CTestRenderer>();
  auto b = MakeTestFilter<CTestRenderer>();
  auto c = MakeTestFilter<CTestRenderer>();
  ASSERT_EQ(graph->AddFilter(a.Get(), u"A"), S_OK);
  ASSERT_EQ(graph->AddFilter(b.Get(), u"B"), S_OK);
  ASSERT_EQ(graph->AddFilter(c.Get(), u"A"), S_OK);  // a taken name gets a number
  // A filter that is already in the graph is refused, even under a name that is still free.
  EXPECT_EQ(graph->AddFilter(a.Get(), u"again"), E_INVALIDARG);
  // Newest first: c was added last and asked for the taken name "A", so it leads the list as "A
  // 0001", while the first filter keeps its plain name.
  EXPECT_EQ(FilterNames(graph.Get()), (std::vector<std::string>{"A 0001", "B", "A"}));
  EXPECT_EQ(a->Graph(), static_cast<IFilterGraph*>(graph.Get()));
  EXPECT_EQ(Find(graph.Get(), u"B").Get(), static_cast<IBaseFilter*>(b.Get()));
  ComPtr<IBaseFilter> none;
  EXPECT_EQ(graph->FindFilterByName(u"C", none.GetAddressOf()), VFW_E_NOT_FOUND);
  ASSERT_EQ(graph->RemoveFilter(b.Get()), S_OK);
  EXPECT_EQ(b->Graph(), nullptr);
  EXPECT_EQ(graph->RemoveFilter(b.Get()), VFW_E_NOT_FOUND);
  EXPECT_EQ(FilterNames(graph.Get()), (std::vector<std::string>{"A 0001", "A"}));
  // The test still holds its own reference to a, so the filter outlives the graph and must not
  // keep a pointer back to it.
  graph = nullptr;
  EXPECT_EQ(a->Graph(), nullptr);  // the graph's last release took every filter out
}

TEST_F(GraphBuild, RenderFileRoutesThroughTheFiltersAlreadyInTheGraph) {
  TempDir dir;
  // All bytes are equal, so the comparison at the end proves the length and the values but could
  // not show blocks arriving out of order.
  const std::string path = dir.Write("in.wav", std::string(10000, 'w'));
  ComPtr<IGraphBuilder> graph = NewGraph();
  ConversionGraph g(graph.Get());
  ASSERT_EQ(graph->RenderFile(Utf8ToWide(path).c_str(), nullptr), S_OK);
  // RenderFile names the source filter after the whole path, which is also why the path starts the
  // expected chain.
  ComPtr<IBaseFilter> source = Find(graph.Get(), Utf8ToWide(path).c_str());
  ASSERT_TRUE(source);
  EXPECT_EQ(ChainFrom(source.Get()), path + " -> Parser -> ACM Codec -> WavDest -> File Writer");

  // And it streams: what the writer got is the file.
  ComPtr<IMediaControl> control;
  ComPtr<IMediaEvent> events;
  ASSERT_EQ(graph.As(&control), S_OK);
  ASSERT_EQ(graph.As(&events), S_OK);
  ASSERT_EQ(control->Run(), S_OK);
  LONG code = 0;
  // -1 waits without a time limit, so a stream that does not finish hangs the test instead of
  // failing it.
  EXPECT_EQ(events->WaitForCompletion(-1, &code), S_OK);
  EXPECT_EQ(code, EC_COMPLETE);
  EXPECT_EQ(control->Stop(), S_OK);
  // The bytes are read after Stop, when nothing is being delivered to the writer any more.
  const std::vector<BYTE> got = g.writer->Bytes();
  EXPECT_EQ(std::string(got.begin(), got.end()), std::string(10000, 'w'));
}

// The name is also used as the test's name, so it must be unique in the list and made of letters
// and digits. The kind decides which path the test builds.
struct LoadFailure {
  const char* name;
  int kind;  // 0 missing, 1 folder, 2 missing parent
  HRESULT expected;
};

void PrintTo(const LoadFailure& c, std::ostream* os) { *os << c.name; }

// EngineTest already brings in the GoogleTest base class, so only the parameter interface is
// added; TestWithParam would bring in a second copy of that base.
class RenderFileLoad : public EngineTest, public ::testing::WithParamInterface<LoadFailure> {};

TEST_P(RenderFileLoad, ReturnsTheSourcesReason) {
  TempDir dir;
  std::string path = dir.path() + "/missing.wav";
  if (GetParam().kind == 1) path = dir.path();
  // Writes an ordinary file called "plain" and then uses it as a folder, so the path fails at its
  // parent and not at its last part.
  if (GetParam().kind == 2) path = dir.Write("plain", "x") + "/in.wav";
  ComPtr<IGraphBuilder> graph = NewGraph();
  ConversionGraph g(graph.Get());
  EXPECT_EQ(graph->RenderFile(Utf8ToWide(path).c_str(), nullptr), GetParam().expected);
  // The four filters of the conversion graph are all that remains: a source that could not load
  // its file must not stay in the graph.
  EXPECT_EQ(FilterNames(graph.Get()).size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderFileLoad,
                         ::testing::Values(LoadFailure{"Missing", 0, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
                                           LoadFailure{"Folder", 1, SFX_E_SOURCE_IS_DIRECTORY},
                                           LoadFailure{"ParentIsAFile", 2, HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GraphBuild, ARefusingParserComesBackWithItsReasonAndTheSourceGoes) {
  TempDir dir;
  // The opening "BAD!" makes the test parser refuse the file with SFX_E_NO_FMT_CHUNK, and
  // RenderFile must return that very code.
  const std::string path = dir.Write("bad.wav", "BAD!rest of the file");
  ComPtr<IGraphBuilder> graph = NewGraph();
  ConversionGraph g(graph.Get());
  EXPECT_EQ(graph->RenderFile(Utf8ToWide(path).c_str(), nullptr), SFX_E_NO_FMT_CHUNK);
  // Listed newest first, with no entry for the path: the source that was added for this render has
  // been taken out again.
  EXPECT_EQ(FilterNames(graph.Get()), (std::vector<std::string>{"File Writer", "Parser", "ACM Codec", "WavDest"}));
  // The element type is spelled out because the four pointers have different classes, and a bare
  // braced list could not settle on one.
  for (CBaseFilter* f :
       std::initializer_list<CBaseFilter*>{g.wavDest.Get(), g.codec.Get(), g.parser.Get(), g.writer.Get()})
    EXPECT_FALSE(InputConnected(f));
}

TEST_F(GraphBuild, ADeadEndBranchIsBackedOut) {
  TempDir dir;
  const std::string path = dir.Write("in.wav", "data");
  ComPtr<IGraphBuilder> graph = NewGraph();
  auto parser = MakeTestFilter<CTestParser>();
  auto renderer = MakeTestFilter<CTestRenderer>();
  auto deadEnd = MakeTestFilter<CTestTransform>();  // takes PCM, offers coded audio nobody takes
  // With this output type the branch can be entered but not finished, because the renderer does
  // not take coded audio.
  deadEnd->outputSubtype = kCodedSubtype;
  ASSERT_EQ(graph->AddFilter(renderer.Get(), u"Renderer"), S_OK);
  ASSERT_EQ(graph->AddFilter(parser.Get(), u"Parser"), S_OK);
  ASSERT_EQ(graph->AddFilter(deadEnd.Get(), u"Dead end"), S_OK);  // most recent: tried first
  ASSERT_EQ(graph->RenderFile(Utf8ToWide(path).c_str(), nullptr), S_OK);
  EXPECT_EQ(ChainFrom(Find(graph.Get(), Utf8ToWide(path).c_str()).Get()), path + " -> Parser -> Renderer");
  // The chain alone would not show a leftover: the dead end must also have lost the input
  // connection made while it was being tried.
  EXPECT_FALSE(InputConnected(deadEnd.Get()));
}

TEST_F(GraphBuild, NothingTakesTheStream) {
  TempDir dir;
  const std::string path = dir.Write("in.wav", "data");
  ComPtr<IGraphBuilder> graph = NewGraph();
  auto parser = MakeTestFilter<CTestParser>();
  auto renderer = MakeTestFilter<CTestRenderer>();
  renderer->accept = {MEDIATYPE_Audio, kCodedSubtype};
  ASSERT_EQ(graph->AddFilter(renderer.Get(), u"Renderer"), S_OK);
  ASSERT_EQ(graph->AddFilter(parser.Get(), u"Parser"), S_OK);
  // The parser takes the source, and no type fits between the parser and the renderer: the
  // render reports that negotiation's failure, the furthest reason it found, not the generic
  // VFW_E_CANNOT_RENDER.
  const HRESULT hr = graph->RenderFile(Utf8ToWide(path).c_str(), nullptr);
  EXPECT_EQ(hr, VFW_E_NO_ACCEPTABLE_TYPES) << std::hex << hr;
  // Parser and renderer remain. The source is gone, and with it the parser's input connection,
  // which had succeeded before the render failed further down.
  EXPECT_EQ(FilterNames(graph.Get()).size(), 2u);
  EXPECT_FALSE(InputConnected(parser.Get()));
}

TEST_F(GraphBuild, ASpecificRefusalDeeperDownIsReported) {
  TempDir dir;
  const std::string path = dir.Write("in.wav", "data");
  ComPtr<IGraphBuilder> graph = NewGraph();
  auto parser = MakeTestFilter<CTestParser>();
  auto codec = MakeTestFilter<CTestEncoder>();
  // The refusal comes at the second connection, from parser to codec, after source to parser has
  // worked. The render must carry that code up unchanged.
  codec->refuseInput = SFX_E_INPUT_NOT_PCM;
  ASSERT_EQ(graph->AddFilter(codec.Get(), u"Codec"), S_OK);
  ASSERT_EQ(graph->AddFilter(parser.Get(), u"Parser"), S_OK);
  EXPECT_EQ(graph->RenderFile(Utf8ToWide(path).c_str(), nullptr), SFX_E_INPUT_NOT_PCM);
}

TEST_F(GraphBuild, RegisteredFiltersFillTheGapByMerit) {
  TempDir dir;
  const std::string path = dir.Write("in.wav", "data");
  // Both classes are registered before the render, which picks from the class table. The second
  // argument is the merit: 0x200 goes before 0x100.
  registry_.RegisterFilter(CLSID_TestTransform, 0x100);  // passes PCM: cannot help
  registry_.RegisterFilter(CLSID_TestEncoder, 0x200);    // PCM to coded audio: tried first
  ComPtr<IGraphBuilder> graph = NewGraph();
  auto parser = MakeTestFilter<CTestParser>();
  auto renderer = MakeTestFilter<CTestRenderer>();
  renderer->accept = {MEDIATYPE_Audio, kCodedSubtype};
  ASSERT_EQ(graph->AddFilter(renderer.Get(), u"Renderer"), S_OK);
  ASSERT_EQ(graph->AddFilter(parser.Get(), u"Parser"), S_OK);
  ASSERT_EQ(graph->RenderFile(Utf8ToWide(path).c_str(), nullptr), S_OK);
  // A filter that the graph creates from the class table is named by its class identifier, so the
  // expected chain contains the GUID's text.
  const std::string encoder = GuidToString(CLSID_TestEncoder);
  EXPECT_EQ(ChainFrom(Find(graph.Get(), Utf8ToWide(path).c_str()).Get()),
            path + " -> Parser -> " + encoder + " -> Renderer");
  // Source, parser, encoder and renderer make four; a transform left over from a failed try would
  // make five.
  EXPECT_EQ(FilterNames(graph.Get()).size(), 4u);  // only the encoder was needed
}

// A filter of the graph that refuses the stream as it comes is reached through a registered
// filter (a decoder in front of a codec) before the render leads the stream past it to a filter
// that would take it directly.
TEST_F(GraphBuild, AGraphFilterIsReachedThroughARegisteredOneBeforeItIsPassedBy) {
  TempDir dir;
  const std::string path = dir.Write("in.wav", "data");
  registry_.RegisterFilter(CLSID_TestEncoder, 0x200);  // PCM to coded audio
  ComPtr<IGraphBuilder> graph = NewGraph();
  auto sink = MakeTestFilter<CTestRenderer>();
  sink->accept = {MEDIATYPE_Audio, GUID_NULL};  // would take the parser's PCM as it is
  auto target = MakeTestFilter<CTestTransform>();
  // The parser's PCM cannot enter here directly, so the encoder has to come first. Without that
  // detour the render could finish at the sink and leave this filter unused.
  target->accept = {MEDIATYPE_Audio, kCodedSubtype};
  auto parser = MakeTestFilter<CTestParser>();
  ASSERT_EQ(graph->AddFilter(sink.Get(), u"Sink"), S_OK);
  ASSERT_EQ(graph->AddFilter(target.Get(), u"Target"), S_OK);
  ASSERT_EQ(graph->AddFilter(parser.Get(), u"Parser"), S_OK);
  ASSERT_EQ(graph->RenderFile(Utf8ToWide(path).c_str(), nullptr), S_OK);
  EXPECT_EQ(ChainFrom(Find(graph.Get(), Utf8ToWide(path).c_str()).Get()),
            path + " -> Parser -> " + GuidToString(CLSID_TestEncoder) + " -> Target -> Sink");
}

TEST_F(GraphBuild, RegisteredFiltersThatDoNotHelpAreRemovedAgain) {
  TempDir dir;
  const std::string path = dir.Write("in.wav", "data");
  // This transform takes the parser's PCM and gives out PCM again, but the graph has no renderer
  // to end the stream, so trying it leads nowhere.
  registry_.RegisterFilter(CLSID_TestTransform, 0x100);
  ComPtr<IGraphBuilder> graph = NewGraph();
  auto parser = MakeTestFilter<CTestParser>();
  ASSERT_EQ(graph->AddFilter(parser.Get(), u"Parser"), S_OK);
  // Any failure code will do; the test is about the clean-up that follows.
  EXPECT_TRUE(FAILED(graph->RenderFile(Utf8ToWide(path).c_str(), nullptr)));
  // Both additions must be gone, the source made for the file and the registered transform that
  // was tried.
  EXPECT_EQ(FilterNames(graph.Get()), std::vector<std::string>{"Parser"});
}

TEST_F(GraphBuild, SetFormatStyleReconnectAfterRender) {
  TempDir dir;
  const std::string path = dir.Write("in.wav", "data");
  ComPtr<IGraphBuilder> graph = NewGraph();
  ConversionGraph g(graph.Get());
  ASSERT_EQ(graph->RenderFile(Utf8ToWide(path).c_str(), nullptr), S_OK);
  // A type the codec itself does not make is refused, and the connection stays.
  EXPECT_EQ(g.codec->Output().ReconnectWithType(PcmType()), VFW_E_TYPE_NOT_ACCEPTED);
  // A refused type must be turned down without losing the link that was already there.
  EXPECT_TRUE(g.codec->Output().IsConnected());
  EXPECT_EQ(ChainFrom(g.parser.Get()), "Parser -> ACM Codec -> WavDest -> File Writer");

  g.wavDest->accept = {MEDIATYPE_Audio, GUID_NULL};  // now it takes a mono 22050 Hz type too
  // Coded like the codec's usual output, but with 1 channel at 22050 Hz, so an exact match can
  // tell the new type from the old one.
  const CMediaType mono = PcmType(kCodedSubtype, 1, 22050);
  ASSERT_EQ(g.codec->Output().ReconnectWithType(mono), S_OK);
  // Read at the receiving pin, which shows that both ends have changed over and not just the
  // codec's side.
  EXPECT_TRUE(g.wavDest->Input().CurrentMediaType().MatchesExactly(mono));
  EXPECT_EQ(ChainFrom(g.parser.Get()), "Parser -> ACM Codec -> WavDest -> File Writer");

  // Now the refusal comes from the other end: the codec can make the type, but WavDest takes only
  // PCM. The caller gets the same code as when the codec itself declines.
  g.wavDest->accept = {MEDIATYPE_Audio, MEDIASUBTYPE_PCM};  // refuses what the codec makes
  EXPECT_EQ(g.codec->Output().ReconnectWithType(PcmType(kCodedSubtype)), VFW_E_TYPE_NOT_ACCEPTED);
  EXPECT_TRUE(g.wavDest->Input().CurrentMediaType().MatchesExactly(mono));  // the old one stays
}

}  // namespace
}  // namespace sfx_test

namespace sfx_test {
namespace {

// Connect, unlike ConnectDirect, may put filters between the two pins. The renderer takes only
// coded audio, so the link needs the registered encoder.
TEST_F(GraphBuild, ConnectPutsARegisteredFilterInBetween) {
  registry_.RegisterFilter(CLSID_TestEncoder, 0x200);
  ComPtr<IGraphBuilder> graph = NewGraph();
  auto source = MakeTestFilter<CTestSource>();
  auto renderer = MakeTestFilter<CTestRenderer>();
  renderer->accept = {MEDIATYPE_Audio, kCodedSubtype};
  ASSERT_EQ(graph->AddFilter(source.Get(), u"Source"), S_OK);
  ASSERT_EQ(graph->AddFilter(renderer.Get(), u"Renderer"), S_OK);
  ASSERT_EQ(graph->Connect(source->GetPin(0), renderer->GetPin(0)), S_OK);
  EXPECT_EQ(ChainFrom(source.Get()), "Source -> " + GuidToString(CLSID_TestEncoder) + " -> Renderer");
}

TEST_F(GraphBuild, RenderAPinAndReconnectIt) {
  ComPtr<IGraphBuilder> graph = NewGraph();
  auto source = MakeTestFilter<CTestSource>();
  auto transform = MakeTestFilter<CTestTransform>();
  auto renderer = MakeTestFilter<CTestRenderer>();
  ASSERT_EQ(graph->AddFilter(renderer.Get(), u"Renderer"), S_OK);
  ASSERT_EQ(graph->AddFilter(transform.Get(), u"Transform"), S_OK);
  ASSERT_EQ(graph->AddFilter(source.Get(), u"Source"), S_OK);
  ASSERT_EQ(graph->Render(source->GetPin(0)), S_OK);
  EXPECT_EQ(ChainFrom(source.Get()), "Source -> Transform -> Renderer");
  // Neither call may disturb the finished chain: the first pin is already connected, and the
  // second is an input, which cannot be rendered.
  EXPECT_EQ(graph->Render(source->GetPin(0)), VFW_E_ALREADY_CONNECTED);
  EXPECT_EQ(graph->Render(renderer->GetPin(0)), VFW_E_INVALID_DIRECTION);
  // Called with the input pin; the chain must come out the same after the link is broken and made
  // again.
  ASSERT_EQ(graph->Reconnect(renderer->GetPin(0)), S_OK);
  EXPECT_EQ(ChainFrom(source.Get()), "Source -> Transform -> Renderer");
  // Only the renderer's pin is named here, and the checks below look at that end alone.
  ASSERT_EQ(graph->Disconnect(renderer->GetPin(0)), S_OK);
  // Left without a value on purpose of the failing call: mt is neither read nor freed afterwards.
  AM_MEDIA_TYPE mt;
  EXPECT_EQ(renderer->GetPin(0)->ConnectionMediaType(&mt), VFW_E_NOT_CONNECTED);
  ComPtr<IPin> peer;
  // Besides the error code, the out pointer must be null, so that a caller does not use or release
  // a peer that is not there.
  EXPECT_EQ(renderer->GetPin(0)->ConnectedTo(peer.GetAddressOf()), VFW_E_NOT_CONNECTED);
  EXPECT_FALSE(peer);
}

}  // namespace
}  // namespace sfx_test
