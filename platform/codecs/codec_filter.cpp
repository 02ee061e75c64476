#include "codecs/codec_filter.h"

#include <cmath>
#include <cstring>

#include "codecs/format_media_type.h"
#include "com/com_boundary.h"
#include "codecs/pcm_format.h"
#include "dshow/errors.h"

namespace {

// What a failing core call becomes on the stream: the encoder's failure, or memory.
// A stop (VFW_E_WRONG_STATE) stays what it is.
HRESULT StreamFailure(HRESULT hr) { return hr == E_OUTOFMEMORY || hr == VFW_E_WRONG_STATE ? hr : SFX_E_ENCODER_FAILED; }

}  // namespace

// --- output pin ---

CCodecOutputPin::CCodecOutputPin(CCodecFilter* filter) : WithInterfaces(filter, u"Out"), codecFilter_(filter) {}

HRESULT CCodecOutputPin::SetFormat(AM_MEDIA_TYPE* pmt) {
  if (pmt == nullptr) return E_POINTER;
  return ComBoundary([&] {
    const CodecDescriptor& codec = codecFilter_->Codec();
    const int index = FindFormat(codec, *pmt);
    if (index < 0) return SFX_E_FORMAT_NOT_OFFERED;
    if (codecFilter_->State() != State_Stopped) return VFW_E_NOT_STOPPED;
    if (IsConnected() && index != codecFilter_->CurrentFormat()) {
      // Our own copy of the type: the caller's record stays the caller's.
      const CMediaType mt = MediaTypeForFormat(codec.formats[index]);
      if (mt.IsEmpty()) return E_OUTOFMEMORY;
      const HRESULT hr = ReconnectWithType(mt);
      if (FAILED(hr)) return hr;
    }
    codecFilter_->ChooseFormat(index);
    return S_OK;
  });
}

HRESULT CCodecOutputPin::GetFormat(AM_MEDIA_TYPE** ppmt) {
  if (ppmt == nullptr) return E_POINTER;
  *ppmt = nullptr;
  return ComBoundary([&] {
    *ppmt = NewMediaTypeForFormat(codecFilter_->Codec().formats[codecFilter_->CurrentFormat()]);
    return *ppmt ? S_OK : E_OUTOFMEMORY;
  });
}

HRESULT CCodecOutputPin::GetNumberOfCapabilities(int* piCount, int* piSize) {
  if (piCount == nullptr || piSize == nullptr) return E_POINTER;
  *piCount = static_cast<int>(codecFilter_->Codec().formats.size());
  *piSize = static_cast<int>(sizeof(AUDIO_STREAM_CONFIG_CAPS));
  return S_OK;
}

HRESULT CCodecOutputPin::GetStreamCaps(int iIndex, AM_MEDIA_TYPE** ppmt, BYTE* pSCC) {
  if (ppmt == nullptr) return E_POINTER;
  *ppmt = nullptr;
  const auto formats = codecFilter_->Codec().formats;
  if (iIndex < 0 || static_cast<std::size_t>(iIndex) >= formats.size()) return E_INVALIDARG;
  const FormatDescriptor& f = formats[static_cast<std::size_t>(iIndex)];
  if (const HRESULT hr = ComBoundary([&] { *ppmt = NewMediaTypeForFormat(f); }); FAILED(hr)) return hr;
  if (*ppmt == nullptr) return E_OUTOFMEMORY;
  if (pSCC != nullptr) {
    // One fixed format per index: every range is that one value.
    AUDIO_STREAM_CONFIG_CAPS caps{};
    caps.guid = MEDIATYPE_Audio;
    caps.MinimumChannels = caps.MaximumChannels = f.wave.nChannels;
    caps.ChannelsGranularity = 1;
    caps.MinimumBitsPerSample = caps.MaximumBitsPerSample = f.wave.wBitsPerSample;
    caps.BitsPerSampleGranularity = 1;
    caps.MinimumSampleFrequency = caps.MaximumSampleFrequency = f.wave.nSamplesPerSec;
    caps.SampleFrequencyGranularity = 1;
    std::memcpy(pSCC, &caps, sizeof caps);  // the caller's buffer need not be aligned
  }
  return S_OK;
}

// --- filter ---

CCodecFilter::CCodecFilter(const CodecDescriptor& codec) : CCoreTransformFilter(codec.clsid), codec_(codec) {
  UseOutputPin(std::make_unique<CCodecOutputPin>(this));
}

CCodecFilter::~CCodecFilter() = default;

int CCodecFilter::CurrentFormat() {
  if (Output().IsConnected()) {
    const int index = FindFormat(codec_, Output().CurrentMediaType());
    if (index >= 0) return index;
  }
  return ChosenFormat();
}

HRESULT CCodecFilter::CheckInputType(const AM_MEDIA_TYPE* mt) {
  if (mt == nullptr) return E_POINTER;
  PcmFormat format;
  const HRESULT hr = PcmFormatFromMediaType(*mt, &format);
  if (hr == VFW_E_INVALIDMEDIATYPE) return VFW_E_TYPE_NOT_ACCEPTED;
  return hr;
}

HRESULT CCodecFilter::GetOutputType(int position, CMediaType* mt) {
  if (mt == nullptr) return E_POINTER;
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  *mt = MediaTypeForFormat(codec_.formats[static_cast<std::size_t>(ChosenFormat())]);
  return mt->IsEmpty() ? E_OUTOFMEMORY : S_OK;
}

HRESULT CCodecFilter::CheckOutputType(const AM_MEDIA_TYPE* mt) {
  if (mt == nullptr) return E_POINTER;
  return FindFormat(codec_, *mt) >= 0 ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CCodecFilter::OnActive() {
  if (!Input().IsConnected()) return S_OK;  // nothing will stream
  PcmFormat input;
  if (FAILED(PcmFormatFromMediaType(Input().CurrentMediaType(), &input))) return SFX_E_ENCODER_OPEN;
  const FormatDescriptor& format = codec_.formats[static_cast<std::size_t>(CurrentFormat())];
  std::lock_guard lock(StreamLock());
  StartOutput(format.wave.nSamplesPerSec, 1);  // one sample for whatever the core gave
  inRate_ = input.sampleRate;
  const HRESULT hr = core_.Open(input, codec_, format);
  // The source's own fault keeps its code; anything else is the encoder refusing the settings.
  const bool sourcesFault = HRESULT_FACILITY(hr) == FACILITY_SONAFEX_CHANNELS;
  if (FAILED(hr)) return hr == E_OUTOFMEMORY || sourcesFault ? hr : SFX_E_ENCODER_OPEN;
  return S_OK;
}

HRESULT CCodecFilter::OnInactive() {
  // The input pin is flushing by now, so no new Receive gets past it; one in flight finishes
  // with the core before we close it (the abort ends its wait for the workers). Closing joins
  // them: no worker outlives the stream.
  core_.Abort();
  std::lock_guard lock(StreamLock());
  core_.Close();
  return S_OK;
}

HRESULT CCodecFilter::WriteToCore(const BYTE* data, std::size_t length, IMediaSample*) {
  const HRESULT hr = core_.Write(data, length);
  return FAILED(hr) ? StreamFailure(hr) : hr;
}

HRESULT CCodecFilter::FinishCore() {
  const HRESULT hr = core_.Finish();
  return FAILED(hr) ? StreamFailure(hr) : hr;
}

HRESULT CCodecFilter::ProcessNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  {
    std::lock_guard lock(StreamLock());
    if (core_.IsOpen() && tStop > tStart && inRate_ > 0) {
      // Nearest, which undoes the source's rounding down of frames to 100 ns units.
      core_.ExpectInputFrames(std::llround(static_cast<double>(tStop - tStart) * inRate_ / 1e7));
    }
  }
  return CCoreTransformFilter::ProcessNewSegment(tStart, tStop, dRate);
}
