// Resolving --codec and --format against the catalogue before a job starts.
#pragma once

#include <string>

#include "media/codec_catalog.h"

// An index ("3") within range, or a name that matches exactly one codec without regard to
// case. False with *error set otherwise.
bool ResolveCodec(const CCodecCatalog& catalog, const std::string& text, int* index, std::string* error);

// An index within the codec's format list, or a label (as --list prints it) that matches
// exactly one of its formats.
bool ResolveFormat(const CCodecEntry& codec, const std::string& text, int* index, std::string* error);
