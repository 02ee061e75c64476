// The built-in filters: file source, WAVE parser, the demultiplexer for every other source, WAV
// destination filter and File Writer.
#pragma once

#include "com/class_registry.h"

// Registers the five classes (CLSID_AsyncReader, CLSID_WAVEParser, CLSID_AvDemultiplexer,
// CLSID_WavDest, CLSID_FileWriter); the demultiplexer also as a filter that the render may add.
void RegisterBuiltInFilters(ClassRegistry& registry);
