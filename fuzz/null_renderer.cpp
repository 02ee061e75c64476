/*
 * Ends a filter graph without any output device: the pin accepts uncompressed audio, reads through
 * each sample and reports completion when the stream ends. The filter owns its single pin and
 * hands it out through GetPin.
 */
#include "null_renderer.h"

#include "dshow/errors.h"

namespace {
// A class id of the fuzzer's own; the renderer is never registered.
constexpr CLSID CLSID_NullRenderer = GuidFromText("5f0a0001-0000-4000-8000-00000000f022");
}  // namespace

class CNullRenderer::Pin final : public CBaseInputPin {
 public:
  explicit Pin(CNullRenderer* owner) : CBaseInputPin(owner, u"In") {}
  // Uncompressed audio only: PCM, float or extensible, so that a compressed stream reaches
  // the renderer through a decoder.
  HRESULT CheckMediaType(const AM_MEDIA_TYPE* pmt) override {
    if (pmt == nullptr || pmt->majortype != MEDIATYPE_Audio || pmt->formattype != FORMAT_WaveFormatEx ||
        pmt->pbFormat == nullptr || pmt->cbFormat < 2)
      return VFW_E_TYPE_NOT_ACCEPTED;
    // The format tag is the first two bytes of the block, low byte first: 01 00 gives 1, PCM. The
    // size check above guarantees just these two bytes.
    const WORD tag = static_cast<WORD>(pmt->pbFormat[0] | (pmt->pbFormat[1] << 8));
    return tag == WAVE_FORMAT_PCM || tag == WAVE_FORMAT_IEEE_FLOAT || tag == WAVE_FORMAT_EXTENSIBLE
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override {
    const HRESULT hr = CheckStreaming();
    if (FAILED(hr)) return hr;
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data))) return E_POINTER;
    const LONG length = sample->GetActualDataLength();
    // The length must lie within the sample's buffer before the loop uses it as its bound.
    if (length < 0 || length > sample->GetSize()) return E_INVALIDARG;
    // Volatile keeps the compiler from dropping the loop, whose sum is not used.
    volatile BYTE sum = 0;
    for (LONG i = 0; i < length; ++i) sum = static_cast<BYTE>(sum + data[i]);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE EndOfStream() override {
    const HRESULT hr = CheckStreaming();
    if (FAILED(hr)) return hr;
    return Filter()->NotifyEvent(EC_COMPLETE, S_OK, 0);
  }
};

CNullRenderer::CNullRenderer() : CBaseFilter(CLSID_NullRenderer), pin_(std::make_unique<Pin>(this)) {}
// Defined here because destroying the unique_ptr needs the complete Pin, which the header only
// declares.
CNullRenderer::~CNullRenderer() = default;
CBasePin* CNullRenderer::GetPin(int n) { return n == 0 ? pin_.get() : nullptr; }
