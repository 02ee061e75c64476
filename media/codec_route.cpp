#include "media/codec_route.h"

#include "com/le_bytes.h"
#include "dshow/errors.h"
#include "dshow/mediatypes.h"
#include "media/pin_walk.h"
#include "media/source_duration.h"

namespace {

// The first pin of that direction; the caller releases it. Null when there is none.
IPin* FirstPin(IBaseFilter* pFilter, PIN_DIRECTION wanted) {
  IPin* pFound = nullptr;
  WalkPins(pFilter, wanted, [&](IPin* pPin) {
    pFound = pPin;  // its reference goes to the caller
    return true;
  });
  return pFound;
}

// Only a pin that says so is unconnected: a pin that cannot tell (E_NOTIMPL) is given the
// benefit of the doubt, as the job did before it looked.
bool IsUnconnected(IPin* pPin) {
  IPin* pPeer = nullptr;
  const HRESULT hr = pPin->ConnectedTo(&pPeer);
  if (pPeer != nullptr) pPeer->Release();
  return hr == VFW_E_NOT_CONNECTED;
}

// The format tag of the parser's output, when it is connected and is not PCM or float.
bool CompressedSourceTag(IBaseFilter* pParser, WORD* pTag) {
  IPin* pOut = FirstPin(pParser, PINDIR_OUTPUT);
  if (pOut == nullptr) return false;
  AM_MEDIA_TYPE mt{};
  const bool known = SUCCEEDED(pOut->ConnectionMediaType(&mt));
  pOut->Release();
  if (!known) return false;
  bool compressed = false;
  if (mt.formattype == FORMAT_WaveFormatEx && mt.cbFormat >= 2 && mt.pbFormat != nullptr) {
    *pTag = le::Read16(mt.pbFormat);
    compressed = *pTag != WAVE_FORMAT_PCM && *pTag != WAVE_FORMAT_IEEE_FLOAT && *pTag != WAVE_FORMAT_EXTENSIBLE;
  }
  FreeMediaType(mt);
  return compressed;
}

}  // namespace

HRESULT CheckStreamThroughCodec(IBaseFilter* pCodec, IBaseFilter* pParser) {
  return CheckStreamThroughCodec(pCodec, pParser, nullptr);
}

HRESULT CheckStreamThroughCodec(IBaseFilter* pCodec, IBaseFilter* pParser, LONGLONG* pStatedDuration) {
  if (pStatedDuration != nullptr) *pStatedDuration = 0;
  IPin* pIn = FirstPin(pCodec, PINDIR_INPUT);
  if (pIn == nullptr) return S_OK;  // no input to look at: nothing to tell
  const bool bypassed = IsUnconnected(pIn);
  if (!bypassed && pStatedDuration != nullptr) (void)StatedDurationUpstreamOf(pIn, pStatedDuration);
  pIn->Release();
  if (!bypassed) return S_OK;
  WORD tag = 0;
  if (pParser != nullptr && CompressedSourceTag(pParser, &tag)) return SfxCompressedSource(tag);
  return VFW_E_NOT_CONNECTED;
}
