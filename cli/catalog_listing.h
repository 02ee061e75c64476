// --list: the catalogue as the dialog shows it, as text or as JSON.
#pragma once

#include <cstdio>

#include "media/codec_catalog.h"

// "INDEX NAME [SHORT NAME]" per codec and, indented, "INDEX LABEL" per format.
void PrintCatalogText(const CCodecCatalog& catalog, std::FILE* out);
// [{"index":0,"name":"...","shortName":"...","formats":[{"index":0,"label":"...","formatTag":85,...}]}]
void PrintCatalogJson(const CCodecCatalog& catalog, std::FILE* out);
