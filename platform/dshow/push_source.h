// CPushSourceFilter: a filter that pushes samples out of its output pins from a streaming thread
// of its own, after GStreamer's GstBaseSrc. The base owns the thread, the samples, their flags,
// stop and end of stream; a source is its pins, the preparation of a run and one fill function.
//
//   class CMySource final : public CPushSourceFilter {
//     ~CMySource() override { StopStreaming(); }  // before the members the fill uses go
//     int SourcePinCount() override { return 1; }
//     CBaseOutputPin* SourcePin(int n) override { return n == 0 ? &out_ : nullptr; }
//     HRESULT BeginStream(std::vector<REFERENCE_TIME>* durations) override;  // (*durations)[0] = length
//     HRESULT FillSample(SourceSample* sample) override {
//       BYTE* p = nullptr;
//       HRESULT hr = sample->Allocate(0, 4096, &p);
//       ... write into p; sample->SetLength(n); sample->SetTimes(start, stop);
//       return hr;   // S_FALSE once there is nothing more
//     }
//   };
//
// A run, on the streaming thread: BeginStream; NewSegment(0, duration) and the metadata on every
// connected source pin; FillSample and Deliver until the fill says S_FALSE, then EndOfStream on every connected
// pin; EndStream always last. Every setter's result is checked. A failing fill, setter or
// delivery posts EC_ERRORABORT and ends the run without end of stream (downstream knows the
// stream is broken; the graph learns it from the event), except while a stop is in progress:
// then the run just ends, since downstream refuses with VFW_E_WRONG_STATE by design.
#pragma once

#include <optional>
#include <vector>

#include "dshow/base_filter.h"
#include "dshow/output_pin.h"
#include "dshow/stream_thread.h"

// CSourceOutputPin: a source's output pin that offers one type, its stream's own, and tells
// why when nothing downstream takes the stream.
class CSourceOutputPin : public CBaseOutputPin {
 public:
  using CBaseOutputPin::CBaseOutputPin;
  HRESULT CheckMediaType(const AM_MEDIA_TYPE* pmt) override;  // exactly the stream's type
  HRESULT GetMediaType(int position, CMediaType* pmt) override;
  // A connection that fails only because the two do not fit fails with Unwanted(hr) instead
  // of a bare "no acceptable types".
  HRESULT STDMETHODCALLTYPE Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) override;

 protected:
  // The stream's type; false while it is not known (the input is not connected).
  [[nodiscard]] virtual bool StreamType(CMediaType* mt) = 0;
  // The reason that nothing takes the stream; hr itself by default.
  [[nodiscard]] virtual HRESULT Unwanted(HRESULT hr) { return hr; }
};

// The one sample a FillSample call fills. Nothing is delivered when the fill allocates nothing
// or leaves the length at 0.
class SourceSample {
 public:
  // A buffer of at least size bytes from source pin `pin`'s pool, at most once per fill; owned
  // by this object. VFW_E_NOT_CONNECTED for a pin that does not stream in this run.
  [[nodiscard]] HRESULT Allocate(int pin, LONG size, BYTE** data);
  void SetLength(LONG bytes) { length_ = bytes; }
  void SetTimes(REFERENCE_TIME start, REFERENCE_TIME stop) { times_ = {start, stop}; }
  void SetMediaTimes(LONGLONG start, LONGLONG stop) { mediaTimes_ = {start, stop}; }
  void SetSyncPoint(bool sync) { sync_ = sync; }

 private:
  friend class CPushSourceFilter;
  explicit SourceSample(const std::vector<CBaseOutputPin*>& pins) : pins_(pins) {}
  // The filled sample's properties, each setter's result checked; discontinuity as asked.
  [[nodiscard]] HRESULT Apply(bool discontinuity);

  const std::vector<CBaseOutputPin*>& pins_;  // by source pin; null where not connected
  int pin_ = -1;
  ComPtr<IMediaSample> sample_;
  LONG length_ = 0;
  std::optional<std::pair<REFERENCE_TIME, REFERENCE_TIME>> times_;
  std::optional<std::pair<LONGLONG, LONGLONG>> mediaTimes_;
  bool sync_ = true;
};

class CPushSourceFilter : public CBaseFilter {
 public:
  explicit CPushSourceFilter(const CLSID& clsid) : CBaseFilter(clsid) {}
  ~CPushSourceFilter() override;

 protected:
  // The output pins the thread pushes to, in a fixed order. Graph and streaming threads.
  virtual int SourcePinCount() = 0;
  virtual CBaseOutputPin* SourcePin(int n) = 0;
  // Streaming thread, before anything is delivered: takes what the run reads and sets each
  // source pin's stream length (NewSegment's stop; the vector comes with one 0 per pin). A
  // failure posts EC_ERRORABORT (unless stopping) and ends the run.
  [[nodiscard]] virtual HRESULT BeginStream(std::vector<REFERENCE_TIME>* durations) = 0;
  // Streaming thread, after BeginStream: source pin n's metadata, which the base delivers
  // downstream after NewSegment and before the first sample. S_FALSE (the default) for none.
  [[nodiscard]] virtual HRESULT SourceMetadata(int n, StreamMetadata* out) {
    (void)n;
    (void)out;
    return S_FALSE;
  }
  // Streaming thread: fills the next sample. S_OK to deliver it (or nothing, when it holds no
  // bytes), S_FALSE at the end of the stream, a failure to end the run with that error.
  [[nodiscard]] virtual HRESULT FillSample(SourceSample* sample) = 0;
  // Streaming thread, last in every run that BeginStream began or failed: let go of the run.
  virtual void EndStream() {}

  // Whether Stop was asked of the running thread (streaming thread; any thread once joined).
  bool StopRequested() const { return thread_.StopRequested(); }
  // Whether source pin n streams in this run (streaming thread, after BeginStream).
  bool PinStreams(int n) const;
  // Stops and joins the thread. The final class's destructor calls it, before the members
  // that its fill reads are gone.
  void StopStreaming() { thread_.Stop(); }

  HRESULT OnRun() override;       // starts the streaming thread, when a source pin is connected
  HRESULT OnInactive() override;  // stops and joins it

 private:
  void Stream();  // the thread's body
  // NewSegment, then the metadata, on every connected source pin.
  void DeliverStreamStart(const std::vector<REFERENCE_TIME>& durations);
  // Samples until the end or a stop; a failure is the run's error, *refused when it was a
  // delivery's.
  [[nodiscard]] HRESULT PushSamples(bool* refused);

  std::vector<CBaseOutputPin*> pins_;  // the run's connected source pins; streaming thread only
  StreamThread thread_;
};
