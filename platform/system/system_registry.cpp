/*
 * Fills the process-wide class table under a once_flag, so repeated or concurrent calls register
 * nothing twice and return after the registrations are done.
 */
#include "system/system_registry.h"

#include <mutex>

#include "codecs/codecs.h"
#include "codecs/decoder_filter.h"
#include "demux/demux.h"
#include "dshow/dshow.h"
#include "filters/filters.h"

void InstallSystemRegistry() {
  static std::once_flag once;
  std::call_once(once, [] {
    ClassRegistry& registry = CoGetClassRegistry();
    RegisterMediaFrameworkClasses(registry);
    RegisterBuiltInFilters(registry);
    RegisterAvDemultiplexer(registry);
    RegisterInstalledCodecs(registry);
    RegisterAudioDecoder(registry);
  });
}
