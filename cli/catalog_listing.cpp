/*
 * Walks the catalogue's codecs and their formats and writes them out, either as indented text or
 * as a single line of JSON. The indices printed are the catalogue positions that ResolveCodec and
 * ResolveFormat accept, so a listed number can be given back as a choice.
 */
#include "catalog_listing.h"

#include <string>

#include "catalog_selection.h"
#include "json_string.h"
#include "media/format_label.h"

void PrintCatalogText(const CCodecCatalog& catalog, std::FILE* out) {
  for (int i = 0; i < catalog.GetSize(); ++i) {
    const CCodecEntry* pCodec = catalog.GetAt(i);
    std::fprintf(out, "%d %s [%s]\n", i, static_cast<LPCSTR>(pCodec->m_strName), ShortNameOf(*pCodec).c_str());
    for (int j = 0; j < pCodec->GetSize(); ++j)
      std::fprintf(out, "    %d %s\n", j, static_cast<LPCSTR>(FormatLabel(*pCodec->GetAt(j))));
  }
}

// The whole document is built in one string and written at the end, with commas put before every
// element but the first.
void PrintCatalogJson(const CCodecCatalog& catalog, std::FILE* out) {
  std::string json = "[";
  for (int i = 0; i < catalog.GetSize(); ++i) {
    const CCodecEntry* pCodec = catalog.GetAt(i);
    if (i > 0) json += ",";
    json += "{\"index\":" + std::to_string(i) + ",\"name\":" + JsonString(static_cast<LPCSTR>(pCodec->m_strName)) +
            ",\"shortName\":" + JsonString(ShortNameOf(*pCodec)) + ",\"formats\":[";
    for (int j = 0; j < pCodec->GetSize(); ++j) {
      const CFormatEntry* pFormat = pCodec->GetAt(j);
      if (j > 0) json += ",";
      json += "{\"index\":" + std::to_string(j) + ",\"label\":" + JsonString(static_cast<LPCSTR>(FormatLabel(*pFormat)));
      // A format without a complete WAVEFORMATEX shows the values its accessors give.
      WAVEFORMATEX wfx{
          0xFFFF, pFormat->GetChannels(), pFormat->GetSamplesPerSec(), pFormat->GetAvgBytesPerSec(), 0xFFFF, 0xFFFF, 0};
      // The fields are filled beforehand because they are printed whatever this call returns; one
      // it leaves alone at 0xFFFF shows as 65535.
      pFormat->GetWaveFormat(&wfx);
      json += ",\"formatTag\":" + std::to_string(wfx.wFormatTag) + ",\"channels\":" + std::to_string(wfx.nChannels) +
              ",\"samplesPerSec\":" + std::to_string(wfx.nSamplesPerSec) +
              ",\"avgBytesPerSec\":" + std::to_string(wfx.nAvgBytesPerSec) +
              ",\"blockAlign\":" + std::to_string(wfx.nBlockAlign) +
              ",\"bitsPerSample\":" + std::to_string(wfx.wBitsPerSample) + "}";
    }
    json += "]}";
  }
  json += "]\n";
  std::fputs(json.c_str(), out);
}
