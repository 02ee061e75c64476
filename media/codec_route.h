// CheckStreamThroughCodec: after a render, whether the source's stream really runs through the
// chosen codec's filter.
//
//   hr = CheckStreamThroughCodec(pCodec, pParser);  // S_OK, or why the codec was passed by
//
// A render that cannot connect the WAVE parser to the codec (a compressed source, a PCM
// layout the codec does not take) may still succeed by leading the parser straight into the
// WAV destination filter: the job would then write a copy of the source and call it done.
#pragma once

#include "dshow/strmif.h"

// S_OK unless the codec filter's input pin answers VFW_E_NOT_CONNECTED; then
// SfxCompressedSource(tag) for a compressed source whose tag the parser's output tells, or
// VFW_E_NOT_CONNECTED. pParser may be
// null (the parser was not created); pCodec may not.
HRESULT CheckStreamThroughCodec(IBaseFilter* pCodec, IBaseFilter* pParser);
// The same, and, with the codec's input in hand, the duration the source states upstream of it
// (StatedDurationUpstreamOf); *pStatedDuration stays 0 when it states none.
HRESULT CheckStreamThroughCodec(IBaseFilter* pCodec, IBaseFilter* pParser, LONGLONG* pStatedDuration);
