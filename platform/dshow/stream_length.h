// IStreamLength: the length that a source states for the stream an output pin delivers: in
// sample frames, exact, so that a decoder downstream can cut its output to it; and as a
// duration, for a program's estimates (how long the output will be), never for cutting.
//
//   ComPtr<IStreamLength> length;
//   if (SUCCEEDED(upstreamPin.As(&length)) && length->GetStreamFrames(&frames) == S_OK) ...
//
// The WAVE parser offers it on its output pin: frames for a compressed file (the 'fact'
// chunk's count), a duration for every file. The demultiplexer's pins offer the container's
// duration only. A decoded stream is otherwise as long as its packets decode to.
#pragma once

#include "com/unknwn.h"

struct IStreamLength : IUnknown {
  SFX_INTERFACE(IStreamLength, IUnknown, "5346584C-454E-4754-8000-534F4E414645");
  // S_OK and the frame count when the source states one; S_FALSE (and 0) when it does not.
  virtual HRESULT STDMETHODCALLTYPE GetStreamFrames(LONGLONG* pFrames) = 0;
  // S_OK and the stream's duration in 100 ns units as the source's header states or implies it
  // (a sample count, 'fact', the data's size at the byte rate, the container's duration);
  // S_FALSE (and 0) when it says nothing.
  virtual HRESULT STDMETHODCALLTYPE GetStreamDuration(LONGLONG* pDuration) = 0;
};
SFX_DEFINE_IID(IStreamLength);

// The one rule for a source that yields less than it declares, for the WAVE parser, the
// decoder and the demultiplexer's streams alike: short when it ends more than slack (a frame,
// a block) before the declared length. Such a source is converted all the same, and its
// filter posts EC_SFX_SOURCE_SHORT with both lengths; one that yields nothing of a declared
// length fails (SFX_E_NO_AUDIO_DECODED).
inline bool IsSourceShort(long long got, long long declared, long long slack) {
  return declared > 0 && got < declared && declared - got > slack;
}
