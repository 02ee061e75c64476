// Small filters for driving the engine in tests: a push source, a pass-through (or converting)
// transform, a renderer, and a pull-style file source with a parser behind it. Each can be made
// to refuse, fail or block at a chosen point. Other test folders link dshow_test_filters too.
//
//   ComPtr<CTestSource> src = MakeTestFilter<CTestSource>();
//   src->SetSamples(10, 4096);
//   graph->AddFilter(src.Get(), u"Source");
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "dshow/dshow.h"

namespace sfx_test {

inline constexpr CLSID CLSID_TestSource = GuidFromText("7e570001-0000-4000-8000-00000000a001");
inline constexpr CLSID CLSID_TestTransform = GuidFromText("7e570002-0000-4000-8000-00000000a002");
inline constexpr CLSID CLSID_TestRenderer = GuidFromText("7e570003-0000-4000-8000-00000000a003");
inline constexpr CLSID CLSID_TestParser = GuidFromText("7e570004-0000-4000-8000-00000000a004");
// A transform that turns PCM into kCodedSubtype (registered with a merit in render tests).
inline constexpr CLSID CLSID_TestEncoder = GuidFromText("7e570005-0000-4000-8000-00000000a005");
// The test file source is registered under CLSID_AsyncReader.

inline constexpr GUID kCodedSubtype = GuidFromText("7e57c0de-0000-4000-8000-00000000c0de");

// A complete audio type: PCM, 2 channels, 44100 Hz, 16 bits, unless another subtype is given.
CMediaType PcmType(GUID subtype = MEDIASUBTYPE_PCM, WORD channels = 2, DWORD rate = 44100);
// A byte-stream type (what a WAV destination hands a file writer).
CMediaType StreamType();

// Matches majortype, and subtype unless it is GUID_NULL.
struct TypePattern {
  GUID major = MEDIATYPE_Audio;
  GUID sub = MEDIASUBTYPE_PCM;
  bool Matches(const AM_MEDIA_TYPE* mt) const;
};

template <class F>
ComPtr<F> MakeTestFilter() {
  return ComPtr<F>::Adopt(new F());
}

// --- push source: one output pin; on Run its thread delivers the configured samples, then end
// of stream. A failing Deliver (not caused by Stop) is posted as EC_ERRORABORT.
class CTestSource final : public CBaseFilter {
 public:
  CTestSource();
  ~CTestSource() override;
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override;

  void SetTypes(std::vector<CMediaType> types);  // what the output proposes
  void SetSamples(int count, LONG size);         // bytes are (index + offset) & 0xFF
  // The thread posts EC_ERRORABORT with hr before delivering sample `index`, and ends.
  void FailBeforeSample(int index, HRESULT hr);
  int Delivered() const { return delivered_.load(); }
  HRESULT LastDeliverResult() const { return lastResult_.load(); }
  CBaseOutputPin& Output();

 protected:
  HRESULT OnRun() override;
  HRESULT OnInactive() override;

 private:
  class Pin;
  void Stream();

  std::unique_ptr<Pin> pin_;
  std::vector<CMediaType> types_;
  int count_ = 4;
  LONG size_ = 1024;
  int failAt_ = -1;
  HRESULT failHr_ = S_OK;
  std::atomic<int> delivered_{0};
  std::atomic<HRESULT> lastResult_{S_OK};
  StreamThread thread_;
};

// --- transform: one in, one out. By default passes PCM through unchanged.
class CTestTransform : public CTransformFilter {
 public:
  CTestTransform();
  explicit CTestTransform(const CLSID& clsid);

  TypePattern accept;              // input types taken
  GUID outputSubtype = GUID_NULL;  // GUID_NULL: the input type; otherwise PCM layout with this subtype
  GUID outputMajor = GUID_NULL;    // with outputSubtype: the output's major type
  HRESULT refuseInput = S_OK;      // CheckInputType's answer when set
  HRESULT failConnect = S_OK;      // OnInputConnected's answer when set
  int failAtSample = -1;           // ProcessInput fails with failHr there
  HRESULT failHr = E_FAIL;
  HRESULT failEndOfStream = S_OK;  // ProcessEndOfStream's answer when set
  // When set, the segment passed downstream ends here instead of where upstream said.
  std::optional<REFERENCE_TIME> announceStop;

  HRESULT CheckInputType(const AM_MEDIA_TYPE* mt) override;
  HRESULT GetOutputType(int position, CMediaType* mt) override;
  HRESULT CheckOutputType(const AM_MEDIA_TYPE* mt) override;
  HRESULT OnInputConnected() override;
  HRESULT ProcessInput(IMediaSample* sample) override;
  HRESULT ProcessEndOfStream() override;
  HRESULT ProcessNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;
  int Processed() const { return processed_.load(); }
  // The last segment announced from upstream, its stop time; -1 before any.
  REFERENCE_TIME SegmentStop() const { return segmentStop_.load(); }

 private:
  std::atomic<int> processed_{0};
  std::atomic<REFERENCE_TIME> segmentStop_{-1};
};

class CTestEncoder final : public CTestTransform {
 public:
  CTestEncoder();
};

// --- renderer: one push input; counts what arrives; posts EC_COMPLETE at end of stream.
class CTestRenderer final : public CBaseFilter {
 public:
  CTestRenderer();
  ~CTestRenderer() override;
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override;
  CBaseInputPin& Input();

  TypePattern accept;
  HRESULT refuseConnect = S_OK;  // CompleteConnect's answer when set
  HRESULT failPause = S_OK;      // OnActive's answer when set
  HRESULT failRun = S_OK;        // OnRun's answer when set
  bool blockInReceive = false;   // Receive waits until the pin is stopped
  int slowMs = 0;                // a pause per sample
  bool askGraphOnStop = false;   // takes and drops a reference to its graph while stopping

  int Samples() const;
  std::vector<BYTE> Bytes() const;
  bool GotEndOfStream() const { return eos_.load(); }
  // Waits (without a time limit) until at least n samples have arrived.
  void WaitForSamples(int n) const;

 private:
  class Pin;
  friend class Pin;
  HRESULT OnActive() override;
  HRESULT OnRun() override;
  HRESULT OnInactive() override;
  HRESULT Received(IMediaSample* sample);
  void Unblock();

  std::unique_ptr<Pin> pin_;
  mutable std::mutex lock_;
  mutable std::condition_variable cv_;
  int samples_ = 0;
  bool stopped_ = false;
  std::vector<BYTE> bytes_;
  std::atomic<bool> eos_{false};
};

// --- pull file source, registered as CLSID_AsyncReader: IFileSourceFilter, and an output pin
// with IAsyncReader that connects only to pins that do not take pushed samples.
class CTestFileSource final : public WithInterfaces<CBaseFilter, IFileSourceFilter> {
 public:
  CTestFileSource();
  ~CTestFileSource() override;
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override;

  // Reads the whole file: missing, a folder, no permission each fail with their own code.
  HRESULT STDMETHODCALLTYPE Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) override;
  HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) override;
  // The bytes to serve, instead of a file.
  void SetData(std::vector<BYTE> data);

 private:
  class Pin;
  friend class Pin;
  std::unique_ptr<Pin> pin_;
  std::mutex lock_;
  std::vector<BYTE> data_;
  std::u16string path_;
};

// --- parser behind the pull source: reads everything through IAsyncReader and pushes it out
// as PCM samples from its own thread. Data that starts with "BAD!" makes its input refuse the
// connection with SFX_E_NO_FMT_CHUNK (as a WAVE parser would for a file without 'fmt ').
class CTestParser final : public CBaseFilter {
 public:
  CTestParser();
  ~CTestParser() override;
  int GetPinCount() override { return 2; }
  CBasePin* GetPin(int n) override;

 protected:
  HRESULT OnRun() override;
  HRESULT OnInactive() override;

 private:
  class InPin;
  class OutPin;
  void Stream();
  std::unique_ptr<InPin> in_;
  std::unique_ptr<OutPin> out_;
  StreamThread thread_;
};

// Adds the test filters' classes (and the framework's) to a registry.
void RegisterTestFilters(ClassRegistry& registry);

// Names of the filters along the first connected output chain from `filter`, "a -> b -> c".
std::string ChainFrom(IBaseFilter* filter);
std::string FilterName(IBaseFilter* filter);

}  // namespace sfx_test
