// The built-in filters: file source, WAVE parser, WAV destination filter and File Writer. The
// demultiplexer for every other source registers itself (demux/demux.h).
#pragma once

#include "com/class_registry.h"

// Registers the four classes (CLSID_AsyncReader, CLSID_WAVEParser, CLSID_WavDest,
// CLSID_FileWriter).
void RegisterBuiltInFilters(ClassRegistry& registry);
