#include "media/pin_walk.h"

void WalkPins(IBaseFilter* pFilter, PIN_DIRECTION wanted, const std::function<bool(IPin*)>& visit) {
  IEnumPins* pEnum = nullptr;
  if (FAILED(pFilter->EnumPins(&pEnum)) || pEnum == nullptr) return;
  const PIN_DIRECTION other = wanted == PINDIR_INPUT ? PINDIR_OUTPUT : PINDIR_INPUT;
  IPin* pPin = nullptr;
  // A pin that Next claims but does not hand out ends the walk.
  while (pEnum->Next(1, &pPin, nullptr) == S_OK && pPin != nullptr) {
    PIN_DIRECTION dir = other;
    pPin->QueryDirection(&dir);
    IPin* const pTurn = pPin;
    pPin = nullptr;
    if (dir != wanted) {
      pTurn->Release();
      continue;
    }
    if (visit(pTurn)) break;
  }
  pEnum->Release();
}
