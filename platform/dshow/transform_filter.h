// CTransformFilter: one input pin, one output pin; what comes in is turned into what goes out on
// the streaming thread that delivers it.
//
//   class CMyCodec : public CTransformFilter {
//     HRESULT CheckInputType(const AM_MEDIA_TYPE* mt) override;
//     HRESULT GetOutputType(int pos, CMediaType* mt) override;
//     HRESULT CheckOutputType(const AM_MEDIA_TYPE* mt) override;
//     HRESULT ProcessInput(IMediaSample* in) override;   // GetDeliveryBuffer + Deliver
//     HRESULT ProcessEndOfStream() override;              // drain; the base then delivers EOS
//   };
//
// The output pin is connected only after the input pin. A filter with its own output pin class
// (one with IAMStreamConfig, say) passes it to UseOutputPin in its constructor.
#pragma once

#include <memory>

#include "dshow/base_filter.h"
#include "dshow/input_pin.h"
#include "dshow/output_pin.h"

class CTransformFilter;

// Takes the stream's metadata too (IStreamMetadataSink), for ProcessMetadata.
class CTransformInputPin : public WithInterfaces<CBaseInputPin, IStreamMetadataSink> {
 public:
  CTransformInputPin(CTransformFilter* filter, std::u16string name);
  HRESULT CheckMediaType(const AM_MEDIA_TYPE* pmt) override;
  HRESULT CompleteConnect(IPin* pReceivePin) override;
  void BreakConnect() override;
  HRESULT STDMETHODCALLTYPE Receive(IMediaSample* pSample) override;
  HRESULT STDMETHODCALLTYPE EndOfStream() override;
  HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;
  HRESULT STDMETHODCALLTYPE ReceiveMetadata(const StreamMetadata* metadata) override;
  HRESULT STDMETHODCALLTYPE BeginFlush() override;
  HRESULT STDMETHODCALLTYPE EndFlush() override;
  HRESULT Active() override;
  HRESULT Inactive() override;

 private:
  CTransformFilter* owner_;
};

class CTransformOutputPin : public CBaseOutputPin {
 public:
  CTransformOutputPin(CTransformFilter* filter, std::u16string name);
  // Refuses every type until the input is connected.
  HRESULT CheckMediaType(const AM_MEDIA_TYPE* pmt) override;
  HRESULT GetMediaType(int position, CMediaType* pmt) override;
  HRESULT CompleteConnect(IPin* pReceivePin) override;

 protected:
  CTransformFilter* owner_;
};

class CTransformFilter : public CBaseFilter {
 public:
  explicit CTransformFilter(const CLSID& clsid);
  ~CTransformFilter() override;

  int GetPinCount() override { return 2; }
  CBasePin* GetPin(int n) override;

  CTransformInputPin& Input() { return *input_; }
  CTransformOutputPin& Output() { return *output_; }

  // --- for the filter writer ---
  [[nodiscard]] virtual HRESULT CheckInputType(const AM_MEDIA_TYPE* mt) = 0;
  [[nodiscard]] virtual HRESULT GetOutputType(int position, CMediaType* mt) = 0;  // S_OK or VFW_S_NO_MORE_ITEMS
  [[nodiscard]] virtual HRESULT CheckOutputType(const AM_MEDIA_TYPE* mt) = 0;
  // Input connection made or broken; the type is Input().CurrentMediaType().
  [[nodiscard]] virtual HRESULT OnInputConnected() { return S_OK; }
  virtual void OnInputDisconnected() {}
  [[nodiscard]] virtual HRESULT OnOutputConnected() { return S_OK; }
  // Streaming thread. A failure goes back upstream and ends the stream.
  [[nodiscard]] virtual HRESULT ProcessInput(IMediaSample* sample) = 0;
  // Streaming thread: drain what is buffered. When it succeeds the base delivers end of stream
  // downstream; when it fails, the filter posts EC_ERRORABORT with its result instead.
  [[nodiscard]] virtual HRESULT ProcessEndOfStream() { return S_OK; }
  // Streaming thread, before the samples of a segment: tStop is where the stream ends. The
  // default passes it downstream; an override that wants the length calls it too.
  [[nodiscard]] virtual HRESULT ProcessNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);
  // Streaming thread, before the samples: the stream's metadata. The default passes it on
  // untouched; a filter that ends the stream's travel (the WAV destination) keeps it instead.
  [[nodiscard]] virtual HRESULT ProcessMetadata(const StreamMetadata& metadata);
  // Streaming thread, once ProcessEndOfStream succeeded: the end of stream goes downstream.
  [[nodiscard]] virtual HRESULT DeliverEndOfStream();
  // The input's flush began or ended (after the pin's own flag). The default does nothing
  // more; a filter with a queue of its own empties it and passes the flush on.
  [[nodiscard]] virtual HRESULT ProcessBeginFlush() { return S_OK; }
  [[nodiscard]] virtual HRESULT ProcessEndFlush() { return S_OK; }
  // The state change's thread: the input takes samples (Pause from Stopped) or stops taking
  // them (Stop, before OnInactive).
  virtual void OnInputStreaming(bool streaming) { (void)streaming; }

 protected:
  // Replaces the default output pin; call from the derived constructor.
  void UseOutputPin(std::unique_ptr<CTransformOutputPin> pin);

 private:
  std::unique_ptr<CTransformInputPin> input_;
  std::unique_ptr<CTransformOutputPin> output_;
};
