// The decoder delivers on a thread of its own, through a bounded queue. Through the graph the
// render builds (file, parser or demultiplexer, decoder, a sink of the test's): NewSegment, the
// metadata, the samples and the end of stream reach the sink in that order, and the samples are
// ffmpeg's decode of the file; a sample the sink refuses ends the run with the sink's code and
// no end of stream; a stop or a flush while the sink holds a delivery (the queue full behind
// it, or the end waiting for it) returns, and the graph then runs again to its end.
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "codecs/decoder_filter.h"
#include "com_fixture.h"
#include "demux/demux.h"
#include "dshow/dshow.h"
#include "filters/filters.h"
#include "process_runner.h"
#include "temp_dir.h"

namespace {

constexpr CLSID kJournalSinkClsid = GuidFromText("0a1b2c3d-0000-4000-8000-00000000c0e1");
constexpr HRESULT kDiskFull = static_cast<HRESULT>(0x80070070);
constexpr int kHoldEnd = -2;  // holdAt: the end of stream is held

// Takes PCM; writes down what arrives ("N", "M:<title>", "s" for a run of samples, "E"), keeps
// the bytes, posts EC_COMPLETE at the end. It can refuse one sample, or hold one delivery until
// it is stopped or flushed.
class CJournalSink final : public CBaseFilter {
 public:
  class Pin final : public WithInterfaces<CBaseInputPin, IStreamMetadataSink> {
   public:
    explicit Pin(CJournalSink* f) : WithInterfaces(f, u"In"), owner_(f) {}
    HRESULT CheckMediaType(const AM_MEDIA_TYPE* mt) override {
      const bool pcm = mt->subtype == MEDIASUBTYPE_PCM || mt->subtype == MEDIASUBTYPE_IEEE_FLOAT;
      return mt->majortype == MEDIATYPE_Audio && pcm ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* s) override { return owner_->Received(s); }
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override {
      owner_->Note("N");
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ReceiveMetadata(const StreamMetadata* m) override {
      std::string title;
      for (const auto& [id, text] : m->info)
        if (id == 0x4D414E49) title = text;  // 'INAM'
      owner_->Note("M:" + title);
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EndOfStream() override { return owner_->Ended(); }
    HRESULT STDMETHODCALLTYPE BeginFlush() override {
      owner_->SetReleased(true);
      return CBaseInputPin::BeginFlush();
    }
    HRESULT Inactive() override {
      owner_->SetReleased(true);
      return CBaseInputPin::Inactive();
    }
    HRESULT Active() override {
      owner_->SetReleased(false);
      return CBaseInputPin::Active();
    }

   private:
    CJournalSink* owner_;
  };

  CJournalSink() : CBaseFilter(kJournalSinkClsid), pin_(this) {}
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &pin_ : nullptr; }
  Pin& In() { return pin_; }

  // Before a run.
  void Reset(int refuse, int hold) {
    std::lock_guard lock(lock_);
    refuseAt_ = refuse;
    holdAt_ = hold;
    journal_.clear();
    bytes_.clear();
    samples_ = 0;
    held_ = false;
  }
  std::string Journal() {
    std::lock_guard lock(lock_);
    return journal_;
  }
  std::vector<BYTE> Bytes() {
    std::lock_guard lock(lock_);
    return bytes_;
  }
  int Samples() {
    std::lock_guard lock(lock_);
    return samples_;
  }
  void WaitUntilHeld() {
    std::unique_lock lock(lock_);
    cv_.wait(lock, [&] { return held_; });
  }

  void Note(const std::string& what) {
    std::lock_guard lock(lock_);
    if (what == "s" && journal_.ends_with("s ")) return;
    journal_ += what + " ";
  }
  void SetReleased(bool released) {
    std::lock_guard lock(lock_);
    released_ = released;
    cv_.notify_all();
  }

 private:
  // Under lock_: holds the caller until the pin is stopped or flushed; false when it waited.
  bool HoldIf(std::unique_lock<std::mutex>& lock, bool hold) {
    if (!hold) return true;
    held_ = true;
    cv_.notify_all();
    cv_.wait(lock, [&] { return released_; });
    return false;
  }
  HRESULT Received(IMediaSample* s) {
    HRESULT hr = pin_.CheckStreaming();
    if (FAILED(hr)) return hr;
    {
      std::unique_lock lock(lock_);
      const int index = samples_++;
      if (!HoldIf(lock, index == holdAt_)) return VFW_E_WRONG_STATE;
      if (index == refuseAt_) return kDiskFull;
      BYTE* p = nullptr;
      hr = s->GetPointer(&p);
      if (FAILED(hr)) return hr;
      bytes_.insert(bytes_.end(), p, p + s->GetActualDataLength());
    }
    Note("s");
    return S_OK;
  }
  HRESULT Ended() {
    const HRESULT hr = pin_.CheckStreaming();
    if (FAILED(hr)) return hr;
    {
      std::unique_lock lock(lock_);
      if (!HoldIf(lock, holdAt_ == kHoldEnd)) return VFW_E_WRONG_STATE;
    }
    Note("E");
    return NotifyEvent(EC_COMPLETE, S_OK, 0);
  }

  Pin pin_;
  std::mutex lock_;
  std::condition_variable cv_;
  std::string journal_;
  std::vector<BYTE> bytes_;
  int samples_ = 0;
  int refuseAt_ = -1, holdAt_ = -1;
  bool held_ = false, released_ = false;
};

struct Source {
  const char* name;
  const char* command;  // writes $OUT
  const char* extension;
  const char* journal;    // what the sink notes
  const char* reference;  // ffmpeg's decode as the sink's type ("-f s16le"), or none
  std::size_t padding;    // bytes ffmpeg decodes beyond the stated length (IMA's last block)
};

void PrintTo(const Source& s, std::ostream* os) { *os << s.name; }

// Ten seconds, so that the decoder's output outgrows its queue.
const Source kSources[] = {
    {"flac", "ffmpeg -v error -f lavfi -i sine=f=440:r=44100:d=10 -ac 2 -metadata title=Sonatina -c:a flac \"$OUT\"",
     "flac", "N M:Sonatina s E ", "s16le", 0},
    {"mp3", "ffmpeg -v error -f lavfi -i sine=f=440:r=44100:d=10 -ac 2 -metadata title=Sonatina -c:a libmp3lame \"$OUT\"",
     "mp3", "N M:Sonatina s E ", nullptr, 0},
    {"vorbis",
     "ffmpeg -v error -f lavfi -i sine=f=440:r=48000:d=10 -ac 2 -metadata title=Sonatina -c:a libvorbis \"$OUT\"", "ogg",
     "N M:Sonatina s E ", nullptr, 0},
    {"ima_wav", "sox -n -r 22050 -c 2 -e ima-adpcm \"$OUT\" synth 10 sine 440", "wav", "N M: s E ", "s16le", 2048},
};

class DecoderQueue : public ComFixture {
 protected:
  void RegisterClasses(ClassRegistry& registry) override {
    RegisterMediaFrameworkClasses(registry);
    RegisterBuiltInFilters(registry);
    RegisterAvDemultiplexer(registry);
    RegisterAudioDecoder(registry);
  }
  void TearDown() override {
    if (control_) (void)control_->Stop();
    control_.Reset();
    events_.Reset();
    decoder_.Reset();
    graph_.Reset();
    sink_.Reset();
    ComFixture::TearDown();
  }

  // The file made, and the graph rendered into the sink through the decoder.
  void Build(const Source& s) {
    path_ = dir_.File(std::string("in.") + s.extension);
    ASSERT_EQ(RunProcess({"sh", "-c", "OUT='" + path_ + "'; " + s.command}).status, 0);
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(graph_.GetAddressOf())),
              S_OK);
    sink_ = ComPtr<CJournalSink>::Adopt(new CJournalSink());
    ASSERT_EQ(graph_->AddFilter(sink_.Get(), u"Sink"), S_OK);
    if (std::string(s.extension) == "wav") {  // the WAVE parser is the job's, not the render's
      ComPtr<IBaseFilter> parser;
      ASSERT_EQ(CoCreateInstance(CLSID_WAVEParser, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(parser.GetAddressOf())),
                S_OK);
      ASSERT_EQ(graph_->AddFilter(parser.Get(), u"Parser"), S_OK);
    }
    const std::u16string wide(path_.begin(), path_.end());
    ASSERT_EQ(graph_->RenderFile(wide.c_str(), nullptr), S_OK);
    ComPtr<IPin> peer;
    ASSERT_EQ(sink_->In().ConnectedTo(peer.GetAddressOf()), S_OK);
    PIN_INFO info{};
    ASSERT_EQ(peer->QueryPinInfo(&info), S_OK);
    decoder_ = ComPtr<IBaseFilter>::Adopt(info.pFilter);
    CLSID clsid{};
    ASSERT_EQ(decoder_->GetClassID(&clsid), S_OK);
    ASSERT_EQ(clsid, CLSID_AudioDecoder);
    ASSERT_EQ(graph_.As(&control_), S_OK);
    ASSERT_EQ(graph_.As(&events_), S_OK);
  }

  // Runs to the run's end: the terminal event's code, and its first parameter.
  std::pair<LONG, HRESULT> RunToEnd(int refuse = -1) {
    sink_->Reset(refuse, -1);
    if (FAILED(control_->Run())) return {0, E_FAIL};
    LONG code = 0;
    (void)events_->WaitForCompletion(-1, &code);
    HRESULT param = S_OK;
    LONG c;
    LONG_PTR p1, p2;
    while (events_->GetEvent(&c, &p1, &p2, 0) == S_OK)
      if (c == code && param == S_OK) param = static_cast<HRESULT>(p1);
    (void)control_->Stop();
    return {code, param};
  }

  ComPtr<IPin> DecoderInput() {
    ComPtr<IEnumPins> pins;
    EXPECT_EQ(decoder_->EnumPins(pins.GetAddressOf()), S_OK);
    for (ComPtr<IPin> pin; pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK;) {
      PIN_DIRECTION dir;
      if (SUCCEEDED(pin->QueryDirection(&dir)) && dir == PINDIR_INPUT) return pin;
    }
    return nullptr;
  }

  TempDir dir_;
  std::string path_;
  ComPtr<IGraphBuilder> graph_;
  ComPtr<CJournalSink> sink_;
  ComPtr<IBaseFilter> decoder_;
  ComPtr<IMediaControl> control_;
  ComPtr<IMediaEvent> events_;
};

class DecoderQueueSources : public DecoderQueue, public ::testing::WithParamInterface<Source> {};

TEST_P(DecoderQueueSources, TheStreamArrivesInItsOrder) {
  const Source& s = GetParam();
  ASSERT_NO_FATAL_FAILURE(Build(s));
  const auto [code, param] = RunToEnd();
  EXPECT_EQ(code, EC_COMPLETE);
  EXPECT_EQ(sink_->Journal(), s.journal);
  if (s.reference == nullptr) return;
  const std::string raw = dir_.File("ref.raw");
  ASSERT_EQ(RunProcess({"ffmpeg", "-v", "error", "-i", path_, "-f", s.reference, raw}).status, 0);
  std::ifstream file(raw, std::ios::binary);
  const std::vector<BYTE> expected((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::vector<BYTE> got = sink_->Bytes();
  ASSERT_LE(got.size(), expected.size());
  ASSERT_LE(expected.size() - got.size(), s.padding);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin()));
}

// The first, a middle and the last sample refused: the last one's refusal comes back at the
// end of stream, which the decoder then does not pass on.
TEST_P(DecoderQueueSources, ARefusalEndsTheRunWithItsCode) {
  ASSERT_NO_FATAL_FAILURE(Build(GetParam()));
  ASSERT_EQ(RunToEnd().first, EC_COMPLETE);
  const int samples = sink_->Samples();
  ASSERT_GT(samples, 3);
  for (int at : {0, samples / 2, samples - 1}) {
    const auto [code, param] = RunToEnd(at);
    EXPECT_EQ(code, EC_ERRORABORT) << "refused at " << at;
    EXPECT_EQ(param, kDiskFull) << "refused at " << at;
    EXPECT_EQ(sink_->Journal().find('E'), std::string::npos) << "refused at " << at;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, DecoderQueueSources, ::testing::ValuesIn(kSources),
                         [](const auto& info) { return std::string(info.param.name); });

enum class Interrupt { Stop, Flush };

struct HoldCase {
  const char* name;
  int holdAt;  // a sample's index; 0: the queue fills behind it; -1 the last; kHoldEnd
  Interrupt how;
};

class DecoderQueueHolds : public DecoderQueue, public ::testing::WithParamInterface<HoldCase> {};

// The sink holds a delivery; a stop (or a flush of the decoder's input, then a stop) returns,
// and the graph then runs again to its end with the whole stream.
TEST_P(DecoderQueueHolds, AStopOrAFlushReturnsAndTheGraphRunsAgain) {
  const HoldCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Build(kSources[0]));
  ASSERT_EQ(RunToEnd().first, EC_COMPLETE);
  const std::string whole = sink_->Journal();
  const std::vector<BYTE> bytes = sink_->Bytes();
  const int hold = c.holdAt == -1 ? sink_->Samples() - 1 : c.holdAt;
  sink_->Reset(-1, hold);
  ASSERT_EQ(control_->Run(), S_OK);
  sink_->WaitUntilHeld();
  if (c.how == Interrupt::Flush) {
    const ComPtr<IPin> in = DecoderInput();
    ASSERT_TRUE(in);
    EXPECT_EQ(in->BeginFlush(), S_OK);
    EXPECT_EQ(in->EndFlush(), S_OK);
  }
  EXPECT_EQ(control_->Stop(), S_OK);
  EXPECT_EQ(RunToEnd().first, EC_COMPLETE);
  EXPECT_EQ(sink_->Journal(), whole);
  EXPECT_EQ(sink_->Bytes() == bytes, true);
}

const HoldCase kHolds[] = {
    {"StopWithTheQueueFull", 0, Interrupt::Stop},
    {"StopWhileTheEndWaitsForTheLastSample", -1, Interrupt::Stop},
    {"StopWhileTheEndOfStreamIsHeld", kHoldEnd, Interrupt::Stop},
    {"FlushWithTheQueueFull", 0, Interrupt::Flush},
    {"FlushWhileTheEndWaitsForTheLastSample", -1, Interrupt::Flush},
};
INSTANTIATE_TEST_SUITE_P(Holds, DecoderQueueHolds, ::testing::ValuesIn(kHolds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
