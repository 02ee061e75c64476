#include "dshow/core_transform.h"

#include <algorithm>
#include <cstring>

#include "com/com_boundary.h"
#include "dshow/errors.h"

namespace {
// With a queue, the core's output is cut into samples once it holds this much (or at the end).
constexpr std::size_t kGatherBytes = 64 * 1024;
}  // namespace

void CCoreTransformFilter::StartOutput(DWORD rate, std::size_t frameBytes, std::size_t maxSampleBytes) {
  lastEnd_ = 0;
  outRate_ = rate;
  frameBytes_ = std::max<std::size_t>(1, frameBytes);
  maxSampleBytes_ = std::max(frameBytes_, maxSampleBytes - maxSampleBytes % frameBytes_);
}

HRESULT CCoreTransformFilter::CutOutput(bool finish, std::vector<ComPtr<IMediaSample>>* out) {
  const CoreOutput core = PeekCoreOutput();
  const std::span<const BYTE> bytes = core.bytes;
  if (bytes.empty() || (!finish && bytes.size() < gatherBytes_)) return S_OK;
  for (std::size_t at = 0; at < bytes.size(); at += maxSampleBytes_) {
    const std::size_t n = std::min(maxSampleBytes_, bytes.size() - at);
    ComPtr<IMediaSample> sample;
    HRESULT hr = Output().GetDeliveryBuffer(static_cast<LONG>(n), &sample);
    BYTE* p = nullptr;
    if (SUCCEEDED(hr)) hr = sample->GetPointer(&p);
    if (FAILED(hr)) return hr;
    std::memcpy(p, bytes.data() + at, n);
    const bool last = at + n == bytes.size();
    LONGLONG mediaStart = lastEnd_;
    LONGLONG mediaEnd = last && core.endFrame >= 0 ? core.endFrame : lastEnd_ + static_cast<LONGLONG>(n / frameBytes_);
    REFERENCE_TIME start = FramesToTime(mediaStart, outRate_), stop = FramesToTime(mediaEnd, outRate_);
    hr = sample->SetActualDataLength(static_cast<LONG>(n));
    if (SUCCEEDED(hr)) hr = sample->SetMediaTime(&mediaStart, &mediaEnd);
    if (SUCCEEDED(hr)) hr = sample->SetTime(&start, &stop);
    if (SUCCEEDED(hr)) hr = sample->SetSyncPoint(TRUE);
    if (FAILED(hr)) return hr;
    lastEnd_ = mediaEnd;
    out->push_back(std::move(sample));
  }
  ConsumeCoreOutput();
  return S_OK;
}

void CCoreTransformFilter::DeliverThroughQueue(DeliveryQueue::Limits limits) {
  queue_ = std::make_unique<DeliveryQueue>(&Output(), limits);
  // Each sample is a handover between two threads: a few packets' worth each, not one.
  gatherBytes_ = std::min<std::size_t>(kGatherBytes, limits.bytes / 8);
}

HRESULT CCoreTransformFilter::DeliverAll(const std::vector<ComPtr<IMediaSample>>& samples) {
  for (const auto& s : samples) {
    const HRESULT hr = queue_ ? queue_->Deliver(s.Get()) : Output().Deliver(s.Get());
    if (FAILED(hr)) {
      OnDeliveryRefused(hr);
      return hr;
    }
  }
  return S_OK;
}

HRESULT CCoreTransformFilter::RunCore(bool finish, const BYTE* data, std::size_t length, IMediaSample* sample,
                                      std::vector<ComPtr<IMediaSample>>* out) {
  return ComBoundary([&] {
    std::lock_guard lock(streamLock_);
    if (!CoreIsOpen()) return VFW_E_WRONG_STATE;
    const HRESULT hr = finish ? FinishCore() : WriteToCore(data, length, sample);
    if (FAILED(hr)) return hr;
    const HRESULT cut = CutOutput(finish, out);
    if (SUCCEEDED(cut) && finish) OnCoreFinished(lastEnd_);
    return cut;
  });
}

HRESULT CCoreTransformFilter::ProcessInput(IMediaSample* sample) {
  BYTE* data = nullptr;
  HRESULT hr = sample->GetPointer(&data);
  if (FAILED(hr)) return hr;
  const LONG length = sample->GetActualDataLength();
  if (length < 0) return E_UNEXPECTED;
  std::vector<ComPtr<IMediaSample>> out;
  hr = RunCore(false, data, static_cast<std::size_t>(length), sample, &out);
  if (FAILED(hr)) return hr;
  return DeliverAll(out);
}

HRESULT CCoreTransformFilter::ProcessEndOfStream() {
  std::vector<ComPtr<IMediaSample>> out;
  HRESULT hr = RunCore(true, nullptr, 0, nullptr, &out);
  if (SUCCEEDED(hr)) hr = DeliverAll(out);
  if (SUCCEEDED(hr) && queue_) {
    // The end's check comes after the last samples went out, as without a queue: a refusal of
    // one of them is the stream's end, and a notice precedes the end of stream.
    hr = queue_->Drain();
    if (FAILED(hr)) OnDeliveryRefused(hr);
  }
  return FAILED(hr) ? hr : AfterEndOfStream();
}

HRESULT CCoreTransformFilter::ProcessNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  if (!queue_) return CTransformFilter::ProcessNewSegment(tStart, tStop, dRate);
  return queue_->DeliverNewSegment(tStart, tStop, dRate);
}

HRESULT CCoreTransformFilter::ProcessMetadata(const StreamMetadata& metadata) {
  if (!queue_) return CTransformFilter::ProcessMetadata(metadata);
  return queue_->DeliverMetadata(metadata);
}

HRESULT CCoreTransformFilter::DeliverEndOfStream() {
  if (!queue_) return CTransformFilter::DeliverEndOfStream();
  const HRESULT hr = queue_->DeliverEndOfStream();
  // Downstream tells the graph when it cannot finish; an end that never reached it is ours to
  // tell (a flush or a stop, which closes the queue, ends the run anyway).
  if (FAILED(hr) && hr != VFW_E_WRONG_STATE) NotifyEvent(EC_ERRORABORT, hr, 0);
  return hr;
}

HRESULT CCoreTransformFilter::ProcessBeginFlush() {
  if (!queue_) return CTransformFilter::ProcessBeginFlush();
  // Downstream flushes before the join, so that a delivery in flight returns.
  queue_->Close();
  const HRESULT hr = Output().DeliverBeginFlush();
  queue_->Stop();
  return hr == VFW_E_NOT_CONNECTED ? S_OK : hr;
}

HRESULT CCoreTransformFilter::ProcessEndFlush() {
  if (!queue_) return CTransformFilter::ProcessEndFlush();
  queue_->Open();
  const HRESULT hr = Output().DeliverEndFlush();
  return hr == VFW_E_NOT_CONNECTED ? S_OK : hr;
}

void CCoreTransformFilter::OnInputStreaming(bool streaming) {
  if (!queue_) return;
  // A stop: downstream is stopped by now (the graph stops it first), so the join returns.
  if (streaming)
    queue_->Open();
  else
    queue_->Stop();
}
