// Small walks over filters and pins through their interfaces, shared by the graph's render,
// run and teardown code. Every returned pointer is a counted reference owned by the caller.
#pragma once

#include <vector>

#include "com/comptr.h"
#include "dshow/strmif.h"

// The filter's pins of one direction, in pin order. Throws std::bad_alloc when they cannot be
// listed for want of memory (callers run under ComBoundary); other failures list none.
[[nodiscard]] std::vector<ComPtr<IPin>> PinsOf(IBaseFilter* filter, PIN_DIRECTION dir);
// The pin's peer, or null.
[[nodiscard]] ComPtr<IPin> PeerOf(IPin* pin);
// The filter that owns the pin, or null.
[[nodiscard]] ComPtr<IBaseFilter> FilterOf(IPin* pin);
// False for a pin whose name begins with '~': a render leads every free output of a filter on
// except those (a splitter's further streams), which only an explicit Render connects.
[[nodiscard]] bool RenderedAutomatically(IPin* pin);
[[nodiscard]] bool HasConnectedPin(IBaseFilter* filter, PIN_DIRECTION dir);
// Disconnects the pin and its peer; harmless on an unconnected pin.
void DisconnectBoth(IPin* pin);
