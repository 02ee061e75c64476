#include "media/source_duration.h"

#include "dshow/stream_length.h"
#include "media/pin_walk.h"

namespace {

// A graph the render built is a short chain; the bound only guards against a cycle.
constexpr int kMaxUpstreamFilters = 16;

// The duration the pin states; false when it has no IStreamLength or it says nothing.
bool PinDuration(IPin* pPin, LONGLONG* pDuration) {
  IStreamLength* pLength = nullptr;
  if (FAILED(pPin->QueryInterface(IID_IStreamLength, reinterpret_cast<void**>(&pLength))) || pLength == nullptr)
    return false;
  LONGLONG duration = 0;
  const bool stated = pLength->GetStreamDuration(&duration) == S_OK && duration > 0;
  pLength->Release();
  if (stated) *pDuration = duration;
  return stated;
}

// The filter whose output feeds pIn; the caller releases it. Null when pIn is not connected or
// when that output states a duration (then in *pDuration, and *pFound is true).
IBaseFilter* Feeder(IPin* pIn, LONGLONG* pDuration, bool* pFound) {
  IPin* pPeer = nullptr;
  if (FAILED(pIn->ConnectedTo(&pPeer)) || pPeer == nullptr) return nullptr;
  IBaseFilter* pUp = nullptr;
  *pFound = PinDuration(pPeer, pDuration);
  PIN_INFO info{};
  if (!*pFound && SUCCEEDED(pPeer->QueryPinInfo(&info))) pUp = info.pFilter;  // its reference is ours
  pPeer->Release();
  return pUp;
}

// The same for the filter's first connected input.
IBaseFilter* FeederOf(IBaseFilter* pFilter, LONGLONG* pDuration, bool* pFound) {
  IBaseFilter* pUp = nullptr;
  WalkPins(pFilter, PINDIR_INPUT, [&](IPin* pIn) {
    pUp = Feeder(pIn, pDuration, pFound);
    const bool connected = pUp != nullptr || *pFound;
    pIn->Release();
    return connected;
  });
  return pUp;
}

}  // namespace

bool StatedDurationUpstreamOf(IPin* pInput, LONGLONG* pDuration) {
  bool found = false;
  IBaseFilter* pUp = Feeder(pInput, pDuration, &found);
  for (int step = 1; step < kMaxUpstreamFilters && pUp != nullptr && !found; ++step) {
    IBaseFilter* pNext = FeederOf(pUp, pDuration, &found);
    pUp->Release();
    pUp = pNext;
  }
  if (pUp != nullptr) pUp->Release();
  return found;
}
