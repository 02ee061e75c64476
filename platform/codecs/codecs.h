// The installed audio codecs: the members of the audio compressor category.
#pragma once

#include "com/class_registry.h"

// Registers each codec whose encoder this libavcodec has, as a class and as a member of
// CLSID_AudioCompressorCategory, in the catalogue's order.
void RegisterInstalledCodecs(ClassRegistry& registry);
