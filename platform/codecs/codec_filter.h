// CCodecFilter: one catalogue codec as a transform filter. PCM in, the codec's packets out.
//
//   ComPtr<IBaseFilter> codec;
//   hr = CoCreateInstance(CodecTable()[7].clsid, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(codec.GetAddressOf()));
//   ... connect; the output pin's IAMStreamConfig::SetFormat picks one of the codec's formats ...
//
// The output pin offers one format at a time: the codec's first until SetFormat picks another.
// Each output sample carries, as its media times, the source frames (at the output rate) that
// the bytes cover, from the end of the previous sample to the frames consumed so far; the WAV
// destination filter's 'fact' is the last end.
#pragma once

#include <atomic>
#include <mutex>

#include "codecs/codec_table.h"
#include "codecs/stream_encoder.h"
#include "dshow/core_transform.h"

class CCodecFilter;

// The output pin with the codec's stream configuration.
class CCodecOutputPin final : public WithInterfaces<CTransformOutputPin, IAMStreamConfig> {
 public:
  explicit CCodecOutputPin(CCodecFilter* filter);

  // IAMStreamConfig. The caller's thread (the application's); refused while the filter runs.
  // SetFormat: pmt must equal one of the codec's formats (SFX_E_FORMAT_NOT_OFFERED otherwise);
  // a connected pin reconnects its peer with it, and keeps the old connection when the peer
  // refuses. The caller keeps pmt.
  HRESULT STDMETHODCALLTYPE SetFormat(AM_MEDIA_TYPE* pmt) override;
  // *ppmt: a new record in task memory, owned by the caller.
  HRESULT STDMETHODCALLTYPE GetFormat(AM_MEDIA_TYPE** ppmt) override;
  HRESULT STDMETHODCALLTYPE GetNumberOfCapabilities(int* piCount, int* piSize) override;
  // *ppmt: a new record in task memory (format block too), owned by the caller; pSCC receives
  // an AUDIO_STREAM_CONFIG_CAPS.
  HRESULT STDMETHODCALLTYPE GetStreamCaps(int iIndex, AM_MEDIA_TYPE** ppmt, BYTE* pSCC) override;

 private:
  CCodecFilter* codecFilter_;
};

class CCodecFilter : public CCoreTransformFilter {
 public:
  explicit CCodecFilter(const CodecDescriptor& codec);
  ~CCodecFilter() override;

  const CodecDescriptor& Codec() const { return codec_; }
  // The format the output offers and encodes: the connection's when connected, else the chosen.
  int CurrentFormat();
  int ChosenFormat() const { return chosen_.load(std::memory_order_acquire); }
  void ChooseFormat(int index) { chosen_.store(index, std::memory_order_release); }

  [[nodiscard]] HRESULT CheckInputType(const AM_MEDIA_TYPE* mt) override;
  [[nodiscard]] HRESULT GetOutputType(int position, CMediaType* mt) override;
  [[nodiscard]] HRESULT CheckOutputType(const AM_MEDIA_TYPE* mt) override;
  // Streaming thread. The segment's stop time is the stream's length, which the encode plans its segments by.
  [[nodiscard]] HRESULT ProcessNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

 protected:
  // Opens the encoder for the input's type and the current format; SFX_E_ENCODER_OPEN when
  // it cannot be opened, so that Pause and Run fail.
  [[nodiscard]] HRESULT OnActive() override;
  [[nodiscard]] HRESULT OnInactive() override;

  // The core, under StreamLock() on the streaming thread. A failing core is the encoder's
  // failure (or memory, or a stop); the output's media end is the source frames consumed.
  bool CoreIsOpen() override { return core_.IsOpen(); }
  [[nodiscard]] HRESULT WriteToCore(const BYTE* data, std::size_t length, IMediaSample* sample) override;
  [[nodiscard]] HRESULT FinishCore() override;
  CoreOutput PeekCoreOutput() override { return {core_.Output(), core_.FramesConsumed()}; }
  void ConsumeCoreOutput() override { core_.ConsumeOutput(); }
  // A refused sample (a failed write, a stop downstream) ends the stream: no segment after it
  // is wanted.
  void OnDeliveryRefused(HRESULT) override { core_.Abort(); }

 private:
  const CodecDescriptor& codec_;
  std::atomic<int> chosen_{0};
  // Serial, or in segments on every core for long streams; under StreamLock(). Stop aborts it
  // before taking the lock, so that a Receive waiting for the workers returns.
  StreamEncoder core_;
  int inRate_ = 0;  // the input's, for the stream's length; under StreamLock()
};
