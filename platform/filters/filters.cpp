/*
 * Ties the built-in filters' class IDs to their factory functions in the caller's registry; it
 * creates no filter itself.
 */
#include "filters/filters.h"

#include "dshow/strmif.h"
#include "filters/file_source.h"
#include "filters/file_writer.h"
#include "filters/wav_dest.h"
#include "filters/wave_parser.h"

void RegisterBuiltInFilters(ClassRegistry& registry) {
  registry.RegisterClass(CLSID_AsyncReader, &CreateFileSource);
  registry.RegisterClass(CLSID_WAVEParser, &CreateWaveParser);
  registry.RegisterClass(CLSID_WavDest, &CreateWavDest);
  registry.RegisterClass(CLSID_FileWriter, &CreateFileWriter);
}
