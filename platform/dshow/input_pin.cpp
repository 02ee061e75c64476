/*
 * Gates the samples entering a pin: flushing_ and the filter's state together decide whether
 * CheckStreaming lets the streaming thread go on, and Active and Inactive open and close the gate.
 */
#include "dshow/input_pin.h"

#include "dshow/base_filter.h"
#include "dshow/errors.h"

CBaseInputPin::CBaseInputPin(CBaseFilter* filter, std::u16string name)
    : WithInterfaces(filter, PINDIR_INPUT, std::move(name)) {}

HRESULT CBaseInputPin::EndOfStream() { return CheckStreaming(); }

HRESULT CBaseInputPin::BeginFlush() {
  flushing_.store(true, std::memory_order_release);
  return S_OK;
}

HRESULT CBaseInputPin::EndFlush() {
  // A flush that ends after the filter has stopped must not reopen the pin; Active does that
  // later.
  if (Filter()->State() != State_Stopped) flushing_.store(false, std::memory_order_release);
  return S_OK;
}

HRESULT CBaseInputPin::Active() {
  flushing_.store(false, std::memory_order_release);
  return S_OK;
}

HRESULT CBaseInputPin::Inactive() {
  flushing_.store(true, std::memory_order_release);
  return S_OK;
}

HRESULT CBaseInputPin::CheckStreaming() {
  if (!IsConnected()) return VFW_E_NOT_CONNECTED;
  if (IsFlushing() || Filter()->State() == State_Stopped) return VFW_E_WRONG_STATE;
  return S_OK;
}
