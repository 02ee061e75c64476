// IStreamLength: the length that a source states for the stream an output pin delivers, in
// sample frames, so that a decoder downstream can cut its output to it.
//
//   ComPtr<IStreamLength> length;
//   if (SUCCEEDED(upstreamPin.As(&length)) && length->GetStreamFrames(&frames) == S_OK) ...
//
// The WAVE parser offers it on its output pin for a compressed file: the 'fact' chunk's count.
// A decoded stream is otherwise as long as its packets decode to.
#pragma once

#include "com/unknwn.h"

struct IStreamLength : IUnknown {
  SFX_INTERFACE(IStreamLength, IUnknown, "5346584C-454E-4754-8000-534F4E414645");
  // S_OK and the frame count when the source states one; S_FALSE (and 0) when it does not.
  virtual HRESULT STDMETHODCALLTYPE GetStreamFrames(LONGLONG* pFrames) = 0;
};
SFX_DEFINE_IID(IStreamLength);
