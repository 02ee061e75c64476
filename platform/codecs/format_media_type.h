// Media types for catalogue formats: building them, and telling which format a type is.
#pragma once

#include <vector>

#include "codecs/codec_table.h"
#include "dshow/mediatypes.h"

// The format block: the 18 WAVEFORMATEX bytes (little-endian) and the extra bytes.
std::vector<BYTE> WaveFormatBytes(const FormatDescriptor& format);

// MEDIATYPE_Audio / MediaSubtypeFromTag(tag) / FORMAT_WaveFormatEx with the format block.
// Empty on allocation failure.
CMediaType MediaTypeForFormat(const FormatDescriptor& format);

// A new record in task memory, format block included, owned by the caller (DeleteMediaType,
// or CoTaskMemFree of the block and then the record). Null when out of memory.
AM_MEDIA_TYPE* NewMediaTypeForFormat(const FormatDescriptor& format);

// True when mt is exactly this format: audio, the format's subtype, a wave format block of
// 18 + cbSize bytes whose fields and extra bytes are the format's. Pointers are not compared.
bool MediaTypeIsFormat(const AM_MEDIA_TYPE& mt, const FormatDescriptor& format);

// The position of mt among the codec's formats, or -1.
int FindFormat(const CodecDescriptor& codec, const AM_MEDIA_TYPE& mt);
