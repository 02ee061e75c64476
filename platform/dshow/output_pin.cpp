/*
 * Connects an output pin to its peer and pushes samples and stream events to it. CompleteConnect
 * caches the peer's IMemInputPin for Deliver, and BreakConnect drops it; the other Deliver calls
 * look up the connected pin each time and return VFW_E_NOT_CONNECTED without one. Peer calls are
 * made through a local counted reference.
 */
#include "dshow/output_pin.h"

#include "dshow/errors.h"

CBaseOutputPin::CBaseOutputPin(CBaseFilter* filter, std::u16string name)
    : CBasePin(filter, PINDIR_OUTPUT, std::move(name)), pool_(SamplePool::Create()) {}

HRESULT CBaseOutputPin::CheckConnect(IPin* pPin) {
  const HRESULT hr = CBasePin::CheckConnect(pPin);
  if (FAILED(hr)) return hr;
  ComPtr<IMemInputPin> input;
  if (FAILED(pPin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(input.GetAddressOf()))))
    return VFW_E_NO_TRANSPORT;
  return S_OK;
}

HRESULT CBaseOutputPin::CompleteConnect(IPin* pReceivePin) {
  ComPtr<IMemInputPin> input;
  if (FAILED(pReceivePin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(input.GetAddressOf()))))
    return VFW_E_NO_TRANSPORT;
  // Declared before the lock guard, so the previous pointer is released after the lock is given
  // up; a final Release can run the peer's code.
  ComPtr<IMemInputPin> old;
  std::lock_guard lock(connectLock_);
  old = std::exchange(input_, std::move(input));
  return S_OK;
}

void CBaseOutputPin::BreakConnect() {
  ComPtr<IMemInputPin> old;  // released after the lock
  std::lock_guard lock(connectLock_);
  old = std::move(input_);
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(LONG size, ComPtr<IMediaSample>* out) {
  if (out == nullptr) return E_POINTER;
  // The pool is null when its creation in the constructor ran out of memory; the failure is
  // reported here.
  if (!pool_) return E_OUTOFMEMORY;
  return pool_->GetSample(size, out);
}

HRESULT CBaseOutputPin::Deliver(IMediaSample* sample) {
  if (sample == nullptr) return E_POINTER;
  ComPtr<IMemInputPin> input;
  {
    std::lock_guard lock(connectLock_);
    // The copy keeps the peer's interface alive if BreakConnect runs meanwhile. Calling Receive
    // outside the lock matters because it may block, which would hold up a disconnect.
    input = input_;
  }
  if (!input) return VFW_E_NOT_CONNECTED;
  return input->Receive(sample);
}

HRESULT CBaseOutputPin::DeliverEndOfStream() {
  ComPtr<IPin> peer = ConnectedPin();
  if (!peer) return VFW_E_NOT_CONNECTED;
  return peer->EndOfStream();
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  ComPtr<IPin> peer = ConnectedPin();
  if (!peer) return VFW_E_NOT_CONNECTED;
  return peer->NewSegment(tStart, tStop, dRate);
}

HRESULT CBaseOutputPin::DeliverMetadata(const StreamMetadata& metadata) {
  ComPtr<IPin> peer = ConnectedPin();
  if (!peer) return VFW_E_NOT_CONNECTED;
  ComPtr<IStreamMetadataSink> sink;
  // A peer without the sink interface gives S_FALSE, which passes SUCCEEDED, so callers that need
  // to know must compare for it.
  if (FAILED(peer.As(&sink))) return S_FALSE;
  return sink->ReceiveMetadata(&metadata);
}

HRESULT CBaseOutputPin::DeliverBeginFlush() {
  ComPtr<IPin> peer = ConnectedPin();
  if (!peer) return VFW_E_NOT_CONNECTED;
  return peer->BeginFlush();
}

HRESULT CBaseOutputPin::DeliverEndFlush() {
  ComPtr<IPin> peer = ConnectedPin();
  if (!peer) return VFW_E_NOT_CONNECTED;
  return peer->EndFlush();
}

HRESULT CBaseOutputPin::GetDownstreamStream(ComPtr<IStream>* out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  ComPtr<IPin> peer = ConnectedPin();
  if (!peer) return VFW_E_NOT_CONNECTED;
  return peer.As(out);
}
