// The one mapping from an FFmpeg error (AVERROR) to an HRESULT.
#pragma once

#include "com/hresult.h"

// errno-style AVERRORs (AVERROR(ENOMEM), AVERROR(EINVAL), ...) go through HResultFromErrno;
// libav's own tagged codes (AVERROR_BUG, AVERROR_EXTERNAL, ...) become SFX_E_ENCODER_FAILED.
// A value of 0 or more is S_OK.
[[nodiscard]] HRESULT HResultFromAvError(int err);

// For a caller with a failure code of its own: S_OK for 0 or more, E_OUTOFMEMORY for
// AVERROR(ENOMEM) (running out of memory is never a property of the input), else otherwise.
[[nodiscard]] HRESULT HResultFromAvError(int err, HRESULT otherwise);
