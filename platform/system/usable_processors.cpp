#include "system/usable_processors.h"

#include "codecs/usable_cores.h"

// Forwards to the codecs' core count and caches nothing here.
int GetUsableProcessorCount() { return UsableCoreCount(); }
