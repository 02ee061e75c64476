#include "dshow/push_source.h"

#include "com/com_boundary.h"
#include "dshow/connect_errors.h"
#include "dshow/errors.h"

// ---- the pin

HRESULT CSourceOutputPin::CheckMediaType(const AM_MEDIA_TYPE* pmt) {
  if (pmt == nullptr) return E_POINTER;
  CMediaType mine;
  if (!StreamType(&mine)) return VFW_E_NOT_CONNECTED;
  return mine.MatchesExactly(*pmt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CSourceOutputPin::GetMediaType(int position, CMediaType* pmt) {
  if (pmt == nullptr) return E_POINTER;
  if (position != 0 || !StreamType(pmt)) return VFW_S_NO_MORE_ITEMS;
  return S_OK;
}

HRESULT CSourceOutputPin::Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) {
  const HRESULT hr = CBaseOutputPin::Connect(pReceivePin, pmt);
  if (FAILED(hr) && IsGenericConnectError(hr) && hr != VFW_E_ALREADY_CONNECTED && hr != VFW_E_NOT_STOPPED &&
      hr != VFW_E_INVALID_DIRECTION && hr != VFW_E_NO_TRANSPORT) {
    return Unwanted(hr);
  }
  return hr;
}

// ---- the sample

HRESULT SourceSample::Allocate(int pin, LONG size, BYTE** data) {
  if (data == nullptr) return E_POINTER;
  *data = nullptr;
  if (sample_) return E_UNEXPECTED;  // one sample a fill
  if (pin < 0 || static_cast<std::size_t>(pin) >= pins_.size() || pins_[static_cast<std::size_t>(pin)] == nullptr)
    return VFW_E_NOT_CONNECTED;
  ComPtr<IMediaSample> sample;
  HRESULT hr = pins_[static_cast<std::size_t>(pin)]->GetDeliveryBuffer(size, &sample);
  if (SUCCEEDED(hr)) hr = sample->GetPointer(data);
  if (FAILED(hr)) {
    *data = nullptr;
    return hr;
  }
  pin_ = pin;
  sample_ = std::move(sample);
  return S_OK;
}

HRESULT SourceSample::Apply(bool discontinuity) {
  HRESULT hr = sample_->SetActualDataLength(length_);
  if (SUCCEEDED(hr) && times_) hr = sample_->SetTime(&times_->first, &times_->second);
  if (SUCCEEDED(hr) && mediaTimes_) hr = sample_->SetMediaTime(&mediaTimes_->first, &mediaTimes_->second);
  if (SUCCEEDED(hr)) hr = sample_->SetSyncPoint(sync_ ? TRUE : FALSE);
  if (SUCCEEDED(hr)) hr = sample_->SetDiscontinuity(discontinuity ? TRUE : FALSE);
  return hr;
}

// ---- the filter

CPushSourceFilter::~CPushSourceFilter() { thread_.Stop(); }

bool CPushSourceFilter::PinStreams(int n) const {
  return n >= 0 && static_cast<std::size_t>(n) < pins_.size() && pins_[static_cast<std::size_t>(n)] != nullptr;
}

HRESULT CPushSourceFilter::OnRun() {
  if (thread_.Running()) return S_OK;  // resumed from Paused
  bool anyConnected = false;
  for (int n = 0, count = SourcePinCount(); n < count && !anyConnected; ++n) {
    CBaseOutputPin* pin = SourcePin(n);
    anyConnected = pin != nullptr && pin->IsConnected();
  }
  if (!anyConnected) return S_OK;  // nothing to feed
  return thread_.Start([this] { Stream(); }) ? S_OK : E_OUTOFMEMORY;
}

HRESULT CPushSourceFilter::OnInactive() {
  thread_.Stop();  // the pins downstream are flushing by now: a delivery in flight returns
  return S_OK;
}

void CPushSourceFilter::Stream() {
  HRESULT hr = S_OK;
  bool refused = false;  // by downstream
  // On the streaming thread: a fill that throws ends the stream as a failed one.
  hr = ComBoundary([&] {
    pins_.clear();
    for (int n = 0, count = SourcePinCount(); n < count; ++n) {
      CBaseOutputPin* pin = SourcePin(n);
      pins_.push_back(pin != nullptr && pin->IsConnected() ? pin : nullptr);
    }
    std::vector<REFERENCE_TIME> durations(pins_.size(), 0);
    HRESULT result = BeginStream(&durations);
    if (SUCCEEDED(result)) DeliverStreamStart(durations);
    if (SUCCEEDED(result)) result = PushSamples(&refused);
    return result;
  });
  if (SUCCEEDED(hr) && !StopRequested()) {
    // Downstream tells the graph itself when it cannot finish (EC_ERRORABORT).
    for (CBaseOutputPin* pin : pins_)
      if (pin != nullptr) (void)pin->DeliverEndOfStream();
  } else if (FAILED(hr) && !(refused && hr == VFW_E_WRONG_STATE) && !StopRequested()) {
    // A stop in progress makes downstream refuse with a wrong-state code: not an error.
    NotifyEvent(EC_ERRORABORT, hr, 0);
  }
  EndStream();
  pins_.clear();
}

void CPushSourceFilter::DeliverStreamStart(const std::vector<REFERENCE_TIME>& durations) {
  // The stream's times up front, so that downstream can plan for its length. Advice only: a
  // pin that refuses it refuses the first sample too.
  for (std::size_t n = 0; n < pins_.size(); ++n)
    if (pins_[n] != nullptr) (void)pins_[n]->DeliverNewSegment(0, n < durations.size() ? durations[n] : 0, 1.0);
  // The metadata travels with the stream, before its samples. It never fails the audio: what
  // cannot be copied is left out.
  for (std::size_t n = 0; n < pins_.size(); ++n) {
    if (pins_[n] == nullptr) continue;
    (void)ComBoundary([&] {
      StreamMetadata metadata;
      if (SourceMetadata(static_cast<int>(n), &metadata) == S_OK) (void)pins_[n]->DeliverMetadata(metadata);
      return S_OK;
    });
  }
}

HRESULT CPushSourceFilter::PushSamples(bool* refused) {
  std::vector<bool> first(pins_.size(), true);
  while (!StopRequested()) {
    SourceSample sample(pins_);
    HRESULT hr = FillSample(&sample);
    if (hr == S_FALSE) return S_OK;
    if (FAILED(hr)) return hr;
    if (!sample.sample_ || sample.length_ <= 0) continue;
    const auto n = static_cast<std::size_t>(sample.pin_);
    hr = sample.Apply(first[n]);
    if (FAILED(hr)) return hr;
    first[n] = false;
    hr = pins_[n]->Deliver(sample.sample_.Get());
    *refused = FAILED(hr);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}
