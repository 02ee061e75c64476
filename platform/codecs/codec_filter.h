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
#include "dshow/transform_filter.h"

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

class CCodecFilter : public CTransformFilter {
 public:
  explicit CCodecFilter(const CodecDescriptor& codec);
  ~CCodecFilter() override;

  const CodecDescriptor& Codec() const { return codec_; }
  // The format the output offers and encodes: the connection's when connected, else the chosen.
  int CurrentFormat();
  int ChosenFormat() const { return chosen_.load(std::memory_order_acquire); }
  void ChooseFormat(int index) { chosen_.store(index, std::memory_order_release); }

  HRESULT CheckInputType(const AM_MEDIA_TYPE* mt) override;
  HRESULT GetOutputType(int position, CMediaType* mt) override;
  HRESULT CheckOutputType(const AM_MEDIA_TYPE* mt) override;
  // Streaming thread.
  HRESULT ProcessInput(IMediaSample* sample) override;
  HRESULT ProcessEndOfStream() override;
  // The segment's stop time is the stream's length, which the encode plans its segments by.
  HRESULT ProcessNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

 protected:
  // Opens the encoder for the input's type and the current format; SFX_E_ENCODER_OPEN when
  // it cannot be opened, so that Pause and Run fail.
  HRESULT OnActive() override;
  HRESULT OnInactive() override;

 private:
  // Under streamLock_: moves the core's output into a new sample (null when there is none).
  [[nodiscard]] HRESULT TakeOutput(ComPtr<IMediaSample>* out);
  // Streaming thread, not under streamLock_.
  [[nodiscard]] HRESULT DeliverOrAbort(IMediaSample* sample);

  const CodecDescriptor& codec_;
  std::atomic<int> chosen_{0};
  // Guards core_, lastEnd_ and outRate_ between the streaming thread and Stop. Never held
  // while a peer is called. Stop aborts core_ before taking it, so that a Receive waiting for
  // the workers returns.
  std::mutex streamLock_;
  CStreamEncoder core_;  // serial, or in segments on every core for long streams
  long long lastEnd_ = 0;
  DWORD outRate_ = 0;  // the encoding's sample rate, for the samples' reference times
  int inRate_ = 0;     // the input's, for the stream's length
};
