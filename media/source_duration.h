// StatedDurationUpstreamOf: how long the job's source says it is, for the progress estimate.
// The walk goes upstream from an input pin, pin by pin, to the first output pin that answers
// IStreamLength::GetStreamDuration: the WAVE parser's, or the demultiplexer's behind a decoder.
//
//   LONGLONG duration = 0;                                 // 100 ns units
//   if (StatedDurationUpstreamOf(pCodecInput, &duration)) ...  // else the source said nothing
#pragma once

#include "dshow/strmif.h"

// The caller keeps pInput; *pDuration is set only when the result is true.
bool StatedDurationUpstreamOf(IPin* pInput, LONGLONG* pDuration);
