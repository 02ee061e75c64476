// WalkPins: the walk over a filter's pins of one direction that the catalogue, the job and the
// route check share.
//
//   WalkPins(pFilter, PINDIR_OUTPUT, [&](IPin* pPin) {
//     ...                  // the pin's turn
//     pPin->Release();     // the visit owns the pin's reference: it releases it or keeps it
//     return false;        // true ends the walk
//   });
//
// The steps: IBaseFilter::EnumPins, where a failure walks no pin; IEnumPins::Next for one pin
// and no fetched count, while it returns exactly S_OK; IPin::QueryDirection, whose result is not
// tested (a pin that cannot tell keeps the other direction); a pin of the other direction is
// released at once; the enumerator is released when the walk ends, before WalkPins returns.
#pragma once

#include <functional>

#include "dshow/strmif.h"

void WalkPins(IBaseFilter* pFilter, PIN_DIRECTION wanted, const std::function<bool(IPin*)>& visit);
