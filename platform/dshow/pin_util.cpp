/*
 * Walks filters and pins through their COM interfaces, holding what it obtains in counted
 * pointers. PinsOf does the enumeration and PeerOf finds the other end of a connection;
 * HasConnectedPin combines the two, so it can throw std::bad_alloc as well.
 */
#include "dshow/pin_util.h"

#include <new>

std::vector<ComPtr<IPin>> PinsOf(IBaseFilter* filter, PIN_DIRECTION dir) {
  std::vector<ComPtr<IPin>> pins;
  ComPtr<IEnumPins> e;
  if (filter == nullptr) return pins;
  // Out of memory is not "no pins": a filter that seems to have no outputs is a renderer.
  const HRESULT listed = filter->EnumPins(e.GetAddressOf());
  if (listed == E_OUTOFMEMORY) throw std::bad_alloc();
  if (FAILED(listed) || !e) return pins;
  for (;;) {
    ComPtr<IPin> pin;
    const HRESULT next = e->Next(1, pin.GetAddressOf(), nullptr);
    if (next == E_OUTOFMEMORY) throw std::bad_alloc();
    // Any other result than S_OK ends the walk, keeping the pins gathered so far.
    if (next != S_OK || !pin) break;
    PIN_DIRECTION d;
    if (SUCCEEDED(pin->QueryDirection(&d)) && d == dir) pins.push_back(std::move(pin));
  }
  return pins;
}

ComPtr<IPin> PeerOf(IPin* pin) {
  ComPtr<IPin> peer;
  if (pin == nullptr || FAILED(pin->ConnectedTo(peer.GetAddressOf()))) return nullptr;
  return peer;
}

ComPtr<IBaseFilter> FilterOf(IPin* pin) {
  PIN_INFO info{};
  if (pin == nullptr || FAILED(pin->QueryPinInfo(&info))) return nullptr;
  // QueryPinInfo returns pFilter with a reference already added, so Adopt takes it over without
  // adding another.
  return ComPtr<IBaseFilter>::Adopt(info.pFilter);
}

bool RenderedAutomatically(IPin* pin) {
  PIN_INFO info{};
  if (pin == nullptr || FAILED(pin->QueryPinInfo(&info))) return true;
  // Held only so that the reference from QueryPinInfo is released on return.
  const ComPtr<IBaseFilter> owner = ComPtr<IBaseFilter>::Adopt(info.pFilter);
  return info.achName[0] != u'~';
}

bool HasConnectedPin(IBaseFilter* filter, PIN_DIRECTION dir) {
  for (const auto& pin : PinsOf(filter, dir))
    if (PeerOf(pin.Get())) return true;
  return false;
}

void DisconnectBoth(IPin* pin) {
  if (pin == nullptr) return;
  // The peer must be fetched first, since a disconnected pin can no longer name it.
  ComPtr<IPin> peer = PeerOf(pin);
  pin->Disconnect();
  if (peer) peer->Disconnect();
}
