// The one mapping from a libavcodec / libswresample error (AVERROR) to an HRESULT.
#pragma once

#include "com/hresult.h"

// errno-style AVERRORs (AVERROR(ENOMEM), AVERROR(EINVAL), ...) go through HResultFromErrno;
// libav's own tagged codes (AVERROR_BUG, AVERROR_EXTERNAL, ...) become SFX_E_ENCODER_FAILED.
// A value of 0 or more is S_OK.
HRESULT HResultFromAvError(int err);
