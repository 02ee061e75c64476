/*
 * Connects a filter's two pins to the virtual methods a derived filter overrides. Samples,
 * metadata and end of stream arriving at the input pin must pass CheckStreaming, then run the
 * filter's Process methods inside ComBoundary on the caller's thread. The output pin puts type
 * questions to the filter only while the input is connected, so the input has to be connected
 * first. The filter owns both pins, and they point back to it with plain pointers.
 */
#include "dshow/transform_filter.h"

#include "com/com_boundary.h"
#include "dshow/errors.h"

CTransformInputPin::CTransformInputPin(CTransformFilter* filter, std::u16string name)
    : WithInterfaces(filter, std::move(name)), owner_(filter) {}

HRESULT CTransformInputPin::CheckMediaType(const AM_MEDIA_TYPE* pmt) { return owner_->CheckInputType(pmt); }

HRESULT CTransformInputPin::CompleteConnect(IPin* pReceivePin) {
  const HRESULT hr = CBaseInputPin::CompleteConnect(pReceivePin);
  // The filter hears of a connection only after the base class accepts it; a failure from
  // OnInputConnected then becomes the result of the connection attempt.
  if (FAILED(hr)) return hr;
  return owner_->OnInputConnected();
}

void CTransformInputPin::BreakConnect() { owner_->OnInputDisconnected(); }

HRESULT CTransformInputPin::Receive(IMediaSample* pSample) {
  if (pSample == nullptr) return E_POINTER;
  const HRESULT hr = CheckStreaming();
  if (FAILED(hr)) return hr;
  return ComBoundary([&] { return owner_->ProcessInput(pSample); });  // on the streaming thread
}

HRESULT CTransformInputPin::EndOfStream() {
  HRESULT hr = CheckStreaming();
  if (FAILED(hr)) return hr;
  hr = ComBoundary([&] { return owner_->ProcessEndOfStream(); });
  if (FAILED(hr)) {
    // The drain failed: the error is the stream's end, and no end of stream follows it.
    owner_->NotifyEvent(EC_ERRORABORT, hr, 0);
    return hr;
  }
  // Reached only after a successful drain, so whatever ProcessEndOfStream sends out goes ahead of
  // the end of stream.
  return owner_->DeliverEndOfStream();
}

HRESULT CTransformInputPin::BeginFlush() {
  const HRESULT hr = CBaseInputPin::BeginFlush();
  // The base pin's flush state changes first; if that fails, the filter is not told.
  if (FAILED(hr)) return hr;
  return ComBoundary([&] { return owner_->ProcessBeginFlush(); });
}

HRESULT CTransformInputPin::EndFlush() {
  const HRESULT hr = CBaseInputPin::EndFlush();
  if (FAILED(hr)) return hr;
  return ComBoundary([&] { return owner_->ProcessEndFlush(); });
}

HRESULT CTransformInputPin::Active() {
  const HRESULT hr = CBaseInputPin::Active();
  if (SUCCEEDED(hr)) owner_->OnInputStreaming(true);
  return hr;
}

HRESULT CTransformInputPin::Inactive() {
  const HRESULT hr = CBaseInputPin::Inactive();
  // Unlike Active, this tells the filter even when the base call failed, so a failed stop still
  // ends its streaming state.
  owner_->OnInputStreaming(false);
  return hr;
}

HRESULT CTransformInputPin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  return ComBoundary([&] { return owner_->ProcessNewSegment(tStart, tStop, dRate); });
}

HRESULT CTransformInputPin::ReceiveMetadata(const StreamMetadata* metadata) {
  if (metadata == nullptr) return E_POINTER;
  const HRESULT hr = CheckStreaming();
  if (FAILED(hr)) return hr;
  return ComBoundary([&] { return owner_->ProcessMetadata(*metadata); });
}

CTransformOutputPin::CTransformOutputPin(CTransformFilter* filter, std::u16string name)
    : CBaseOutputPin(filter, std::move(name)), owner_(filter) {}

HRESULT CTransformOutputPin::CheckMediaType(const AM_MEDIA_TYPE* pmt) {
  if (!owner_->Input().IsConnected()) return VFW_E_NOT_CONNECTED;
  return owner_->CheckOutputType(pmt);
}

HRESULT CTransformOutputPin::GetMediaType(int position, CMediaType* pmt) {
  // Ends the enumeration with a success code, where CheckMediaType reports an error for the same
  // state.
  if (!owner_->Input().IsConnected()) return VFW_S_NO_MORE_ITEMS;
  return owner_->GetOutputType(position, pmt);
}

HRESULT CTransformOutputPin::CompleteConnect(IPin* pReceivePin) {
  const HRESULT hr = CBaseOutputPin::CompleteConnect(pReceivePin);
  if (FAILED(hr)) return hr;
  return owner_->OnOutputConnected();
}

CTransformFilter::CTransformFilter(const CLSID& clsid)
    : CBaseFilter(clsid),
      input_(std::make_unique<CTransformInputPin>(this, u"In")),
      output_(std::make_unique<CTransformOutputPin>(this, u"Out")) {}

CTransformFilter::~CTransformFilter() = default;

CBasePin* CTransformFilter::GetPin(int n) {
  if (n == 0) return input_.get();
  if (n == 1) return output_.get();
  return nullptr;
}

void CTransformFilter::UseOutputPin(std::unique_ptr<CTransformOutputPin> pin) {
  // A null pin is ignored, so Output() still has one to dereference. Replacing destroys the old
  // pin, and pointers taken from GetPin(1) earlier would dangle.
  if (pin) output_ = std::move(pin);
}

HRESULT CTransformFilter::ProcessMetadata(const StreamMetadata& metadata) {
  const HRESULT hr = Output().DeliverMetadata(metadata);
  // An unconnected output does not fail the upstream caller; other results pass through unchanged.
  return hr == VFW_E_NOT_CONNECTED ? S_OK : hr;
}

HRESULT CTransformFilter::DeliverEndOfStream() { return Output().DeliverEndOfStream(); }

HRESULT CTransformFilter::ProcessNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  const HRESULT hr = Output().DeliverNewSegment(tStart, tStop, dRate);
  return hr == VFW_E_NOT_CONNECTED ? S_OK : hr;
}
