// Resolving --codec and --format against the catalogue before a job starts.
#pragma once

#include <string>

#include "media/codec_catalog.h"

// A name (any case) or short name or other spelling (see codec_names.h) that matches exactly
// one codec, or an index ("3") within range. False with *error set otherwise; an unknown or
// ambiguous name's error lists the codecs it may have meant.
bool ResolveCodec(const CCodecCatalog& catalog, const std::string& text, int* index, std::string* error);

// An index within the codec's format list, or a label (as --list prints it, any case) that
// matches exactly one of its formats.
bool ResolveFormat(const CCodecEntry& codec, const std::string& text, int* index, std::string* error);

// The codec's short name ("mp3").
std::string ShortNameOf(const CCodecEntry& codec);
