// The job's size estimate and the progress text it writes into the main window's title.
#pragma once

#include "afx/afx.h"
#include "com/types.h"

// The source is taken to hold this many bytes a second, whatever its own format.
constexpr ULONGLONG kSourceBytesPerSecond = 176000;

// (sourceSize / 176000) whole seconds at avgBytesPerSec, in 64 bits; the division comes first.
// Saturates instead of wrapping.
ULONGLONG EstimateOutputSize(ULONGLONG sourceSize, DWORD avgBytesPerSec);

// The estimate from what the source states: duration (100 ns units) at avgBytesPerSec, in 64
// bits (saturating). For a 44.1 kHz 16-bit stereo PCM source, whose 176400 bytes a second the
// formula above counts as 176000, the two agree within 0.3 % once it lasts a few seconds.
ULONGLONG EstimateOutputSizeFromDuration(LONGLONG duration, DWORD avgBytesPerSec);

// "%d %%" with (destSize * 100) / estimate, never wrapping (saturates at INT_MAX). With an
// estimate of 0 there is nothing to divide by: the title shows how much has been written,
// "%d KB" with destSize / 1024.
CString ProgressTitle(ULONGLONG destSize, ULONGLONG estimate);
