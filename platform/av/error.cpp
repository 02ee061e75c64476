#include "av/error.h"

extern "C" {
#include <libavutil/error.h>
}

#include "dshow/errors.h"

HRESULT HResultFromAvError(int err) {
  if (err >= 0) return S_OK;
  // AVERROR(e) is -e; the tagged codes are the negated four-character tags, far beyond any errno.
  constexpr int kLargestErrno = 4095;
  if (err >= -kLargestErrno) return HResultFromErrno(-err);
  return SFX_E_ENCODER_FAILED;
}

HRESULT HResultFromAvError(int err, HRESULT otherwise) {
  if (err >= 0) return S_OK;
  if (err == AVERROR(ENOMEM)) return E_OUTOFMEMORY;
  return otherwise;
}
