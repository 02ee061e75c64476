/*
 * Connects a compressed audio stream to the decoder core and offers its PCM downstream. Connecting
 * the input probes the decoder and stores the result in plan_, from which the output types are
 * listed and checked. OnActive then opens core_ for the two connected types, WriteToCore feeds it,
 * and the end of the stream leaves its totals in end_ for a last length check. planLock_ guards
 * the plan used in negotiation, while StreamLock() guards the core, so choosing a type does not
 * wait for decoding.
 */
#include "codecs/decoder_filter.h"

#include <algorithm>
#include <cstring>

#include "dshow/errors.h"
#include "dshow/stream_length.h"

namespace {

// Output samples of at most this many bytes, whole frames.
constexpr std::size_t kMaxOutputSampleBytes = 256 * 1024;

// The decoder's settings and what it gives, for a type offered to the input.
HRESULT PlanFor(const AM_MEDIA_TYPE& mt, DecoderInput* in, DecoderOutput* plan) {
  HRESULT hr = DecoderInputFromMediaType(mt, in);
  if (SUCCEEDED(hr)) hr = DecoderCore::Probe(*in, plan);
  // A graph trying types needs a plain refusal, so other failures become this one code; running
  // out of memory says nothing about the type and is passed on.
  if (FAILED(hr) && hr != E_OUTOFMEMORY) return VFW_E_TYPE_NOT_ACCEPTED;
  return hr;
}

PcmFormat AsType(PcmFormat f, PcmSampleType type) {
  f.type = type;
  // The frame size follows the sample type: 6 channels of 16-bit samples make 12 bytes.
  f.blockAlign = f.channels * BytesPerSample(type);
  return f;
}

}  // namespace

CAudioDecoderFilter::CAudioDecoderFilter() : CCoreTransformFilter(CLSID_AudioDecoder) {
  // Decoding overlaps what downstream does with the PCM (an encoder's conversion and its
  // workers): the output goes out on a thread of its own.
  DeliverThroughQueue();
}

CAudioDecoderFilter::~CAudioDecoderFilter() = default;

HRESULT CAudioDecoderFilter::CheckInputType(const AM_MEDIA_TYPE* mt) {
  if (mt == nullptr) return E_POINTER;
  DecoderInput in;
  DecoderOutput plan;
  return PlanFor(*mt, &in, &plan);
}

HRESULT CAudioDecoderFilter::OnInputConnected() {
  DecoderInput in;
  DecoderOutput plan;
  // Probes again because CheckInputType keeps nothing of its result. A failure here leaves plan_
  // and planned_ as they were.
  const HRESULT hr = PlanFor(Input().CurrentMediaType(), &in, &plan);
  if (FAILED(hr)) return hr;
  std::lock_guard lock(planLock_);
  plan_ = plan;
  planned_ = true;
  return S_OK;
}

void CAudioDecoderFilter::OnInputDisconnected() {
  std::lock_guard lock(planLock_);
  // plan_ keeps its old contents, so readers must test planned_ first.
  planned_ = false;
}

HRESULT CAudioDecoderFilter::GetOutputType(int position, CMediaType* mt) {
  if (mt == nullptr) return E_POINTER;
  if (position < 0) return E_INVALIDARG;
  PcmFormat natural;
  {
    std::lock_guard lock(planLock_);
    // This is a success code, so a caller that tests only for failure would take mt as filled.
    if (!planned_) return VFW_S_NO_MORE_ITEMS;
    natural = plan_.format;
  }
  // The decoder's own precision first, 16-bit for a filter that takes only that.
  if (position == 0) {
    *mt = MediaTypeForPcm(natural);
  } else if (position == 1 && natural.type != PcmSampleType::S16) {
    *mt = MediaTypeForPcm(AsType(natural, PcmSampleType::S16));
  } else {
    // A decoder whose own precision is already 16-bit lists one type, not the same type twice.
    return VFW_S_NO_MORE_ITEMS;
  }
  return mt->IsEmpty() ? E_OUTOFMEMORY : S_OK;
}

HRESULT CAudioDecoderFilter::CheckOutputType(const AM_MEDIA_TYPE* mt) {
  if (mt == nullptr) return E_POINTER;
  PcmFormat offered;
  if (FAILED(PcmFormatFromMediaType(*mt, &offered))) return VFW_E_TYPE_NOT_ACCEPTED;
  std::lock_guard lock(planLock_);
  if (!planned_) return VFW_E_NOT_CONNECTED;
  const PcmFormat& f = plan_.format;
  // Only the sample type may differ from the plan; the rate and channel count must match it
  // exactly.
  const bool type = offered.type == f.type || offered.type == PcmSampleType::S16;
  return type && offered.channels == f.channels && offered.sampleRate == f.sampleRate ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

long long CAudioDecoderFilter::StatedLength() {
  const ComPtr<IPin> upstream = Input().ConnectedPin();
  if (!upstream) return -1;
  ComPtr<IStreamLength> length;
  if (FAILED(upstream.As(&length))) return -1;
  LONGLONG frames = 0;
  // Only S_OK counts as an answer: another success code, like a negative count, means the length
  // is unknown.
  return length->GetStreamFrames(&frames) == S_OK && frames >= 0 ? frames : -1;
}

HRESULT CAudioDecoderFilter::OnActive() {
  if (!Input().IsConnected() || !Output().IsConnected()) return S_OK;  // nothing will stream
  DecoderInput in;
  HRESULT hr = DecoderInputFromMediaType(Input().CurrentMediaType(), &in);
  if (FAILED(hr)) return hr;
  PcmFormat output;
  hr = PcmFormatFromMediaType(Output().CurrentMediaType(), &output);
  if (FAILED(hr)) return hr;
  // Asked before the lock is taken, so the call into the upstream pin does not run under
  // StreamLock().
  const long long length = StatedLength();
  std::lock_guard lock(StreamLock());
  // The container's figure serves only the check at the end. With no stated length and 48000
  // declared frames, declared_ is 48000 but the core is opened with -1 and does not cut there.
  declared_ = length >= 0 ? length : in.declaredFrames;
  outRate_ = static_cast<DWORD>(output.sampleRate);
  StartOutput(static_cast<DWORD>(output.sampleRate), static_cast<std::size_t>(std::max(1, output.blockAlign)),
              kMaxOutputSampleBytes);
  hr = core_.Open(in, output, length);
  if (hr == E_OUTOFMEMORY) return hr;
  if (FAILED(hr)) return in.formatTag != 0 ? SfxUndecodableSource(in.formatTag) : SFX_E_UNDECODABLE_STREAM;
  return S_OK;
}

HRESULT CAudioDecoderFilter::OnInactive() {
  // The input pin is flushing by now, so no new Receive gets past it; one in flight finishes
  // with the core before it closes.
  std::lock_guard lock(StreamLock());
  core_.Close();
  return S_OK;
}

HRESULT CAudioDecoderFilter::WriteToCore(const BYTE* data, std::size_t length, IMediaSample* sample) {
  std::optional<DecoderCore::SampleTime> time;
  REFERENCE_TIME start = 0, stop = 0;
  // A sample without a time still goes to the core, with time left empty rather than set to 0.
  if (SUCCEEDED(sample->GetTime(&start, &stop))) time = DecoderCore::SampleTime{start, stop};
  return core_.Write(data, length, time);
}

// Copied now, so that the later check needs nothing from the core.
void CAudioDecoderFilter::OnCoreFinished(long long framesOut) { end_ = {framesOut, declared_, core_.ShortSlack()}; }

HRESULT CAudioDecoderFilter::AfterEndOfStream() {
  End end;
  {
    std::lock_guard lock(StreamLock());
    end = end_;
  }
  // Runs on the copy after the lock is released, so the event is not sent while StreamLock() is
  // held.
  return CheckLength(end.got, end.declared, end.slack);
}

HRESULT CAudioDecoderFilter::CheckLength(long long got, long long declared, long long slack) {
  if (declared > 0 && got == 0) return SFX_E_NO_AUDIO_DECODED;
  // A slack of 0 is raised to 1 frame. A short source is only reported, and the stream still ends
  // with S_OK.
  if (IsSourceShort(got, declared, std::max(slack, 1LL)))
    NotifyEvent(EC_SFX_SOURCE_SHORT, FramesToTime(got, outRate_), FramesToTime(declared, outRate_));
  return S_OK;
}

namespace {
HRESULT CreateAudioDecoder(REFIID iid, void** ppv) { return CreateComInstance<CAudioDecoderFilter>(iid, ppv); }
}  // namespace

void RegisterAudioDecoder(ClassRegistry& registry) {
  registry.RegisterClass(CLSID_AudioDecoder, &CreateAudioDecoder);
  registry.RegisterFilter(CLSID_AudioDecoder, kAudioDecoderMerit);
}
