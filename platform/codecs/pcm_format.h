// PcmFormat: the layout of an uncompressed input stream, read from its media type.
//
//   PcmFormat in;
//   hr = PcmFormatFromMediaType(mt, &in);   // SFX_E_INPUT_NOT_PCM for compressed audio
//   CMediaType mt = MediaTypeForPcm(in);    // and back
#pragma once

#include <cstddef>
#include <cstdint>

#include "dshow/mediatypes.h"

enum class PcmSampleType { U8, S16, S24, S32, F32, F64 };

// Bytes of one sample of the type (3 for packed 24-bit).
int BytesPerSample(PcmSampleType type);

struct PcmFormat {
  int channels = 0;
  int sampleRate = 0;
  PcmSampleType type = PcmSampleType::S16;
  int blockAlign = 0;             // bytes per sample frame: channels x container
  std::uint64_t channelMask = 0;  // speaker positions, or 0 for the default layout of the count
};

// Reads a wave format block (little-endian bytes, never cast to a struct): tag PCM or IEEE
// float, or EXTENSIBLE with one of those sub-formats. Integer PCM of 8 (unsigned), 16, 24 or
// 32 bits and float of 32 or 64 bits. SFX_E_INPUT_NOT_PCM for any other tag or sub-format,
// VFW_E_INVALIDMEDIATYPE for a block that is short or inconsistent.
[[nodiscard]] HRESULT PcmFormatFromWaveFormat(const BYTE* block, std::size_t size, PcmFormat* out);

// MEDIATYPE_Audio with FORMAT_WaveFormatEx and a PCM block as above; VFW_E_TYPE_NOT_ACCEPTED
// for other major or format types, SFX_E_INPUT_NOT_PCM for compressed audio.
[[nodiscard]] HRESULT PcmFormatFromMediaType(const AM_MEDIA_TYPE& mt, PcmFormat* out);

// The media type of a PCM layout: tag PCM or IEEE float for up to 2 channels of 8 or 16 bits
// or float, WAVE_FORMAT_EXTENSIBLE (with the mask, or none) otherwise. Empty when out of memory.
CMediaType MediaTypeForPcm(const PcmFormat& format);
