// CBaseInputPin: an input pin that takes pushed samples (IMemInputPin).
//
// Derived pins implement Receive and EndOfStream; both begin with CheckStreaming(), which
// refuses samples while the filter is stopped or the pin is flushing (Stop flushes, so a Receive
// in flight returns VFW_E_WRONG_STATE and the streaming thread ends).
#pragma once

#include <atomic>

#include "dshow/base_pin.h"

class CBaseInputPin : public WithInterfaces<CBasePin, IMemInputPin> {
 public:
  CBaseInputPin(CBaseFilter* filter, std::u16string name);

  // IMemInputPin. Streaming thread.
  HRESULT STDMETHODCALLTYPE Receive(IMediaSample* pSample) override = 0;
  HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override { return S_OK; }

  // IPin
  HRESULT STDMETHODCALLTYPE EndOfStream() override;  // default: CheckStreaming() only
  HRESULT STDMETHODCALLTYPE BeginFlush() override;
  HRESULT STDMETHODCALLTYPE EndFlush() override;

  HRESULT Active() override;    // clears flushing
  HRESULT Inactive() override;  // sets flushing

  // S_OK while samples may be received; VFW_E_WRONG_STATE when stopped or flushing,
  // VFW_E_NOT_CONNECTED when not connected.
  [[nodiscard]] HRESULT CheckStreaming();
  bool IsFlushing() const { return flushing_.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> flushing_{true};
};
