/*
 * Enters the demultiplexer's CLSID twice: with its creation function, then with its merit.
 */
#include "demux/demux.h"

#include "demux/demux_filter.h"

void RegisterAvDemultiplexer(ClassRegistry& registry) {
  registry.RegisterClass(CLSID_AvDemultiplexer, &CreateAvDemultiplexer);
  registry.RegisterFilter(CLSID_AvDemultiplexer, kAvDemultiplexerMerit);
}
