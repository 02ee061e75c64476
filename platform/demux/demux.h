// The demultiplexer's registration: its class, and its place among the filters that a render
// may insert by itself.
#pragma once

#include "com/class_registry.h"

// Below the WAVE parser's MERIT_NORMAL, so that a WAV file always meets the WAVE parser first.
constexpr DWORD kAvDemultiplexerMerit = 0x600000 - 1;

// Registers CLSID_AvDemultiplexer as a class and as a filter the render may add.
void RegisterAvDemultiplexer(ClassRegistry& registry);
