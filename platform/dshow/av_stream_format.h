// The media type of a compressed (or PCM) audio stream that libavformat found in a file that
// is not a WAV file: the demultiplexer offers it on its output pins, the audio decoder takes it.
//
//   majortype  MEDIATYPE_Audio
//   subtype    AvStreamSubtype(codec id): the libavcodec codec id in the first field of
//              a GUID of our own, so that no WAVE format-tag subtype is ever mistaken for it
//   formattype FORMAT_AvStream
//   pbFormat   AV_STREAM_FORMAT, followed by extradataSize bytes of the codec's extradata
//
// Each sample holds one packet, with its times in 100 ns units from the stream's start (its
// start_time, where the container puts the end of the priming). The audio decoder drops the
// decoded audio before time 0 (a priming that the container states by time stamps, or by
// initialPadding: the larger of the two counts) and, when every sample has a stop time, the
// audio past the last stop (an end trim: a last packet shorter than its frame; libavformat's
// end-skip side data, as for MP3's LAME tag, is given by taking it off that packet's stop).
// trailingPadding is dropped from the end as well.
//
// The block holds plain integers only, so that this header needs no FFmpeg header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dshow/mediatypes.h"

#pragma pack(push, 1)
struct AV_STREAM_FORMAT {
  WAVEFORMATEX wfx;          // nChannels, nSamplesPerSec, nAvgBytesPerSec (bit rate / 8, or 0),
                             // nBlockAlign (block_align), wBitsPerSample (bits_per_coded_sample),
                             // wFormatTag (the WAVE tag when the codec has one, else 0), cbSize 0
  int32_t codecId;           // AVCodecID
  uint32_t codecTag;         // codecpar->codec_tag
  int32_t format;            // codecpar->format (the sample format of raw PCM), or -1
  int32_t bitsPerRawSample;  // codecpar->bits_per_raw_sample
  int32_t frameSize;         // codecpar->frame_size
  int32_t initialPadding;    // codecpar->initial_padding: samples to drop at the start
  int32_t trailingPadding;   // codecpar->trailing_padding: samples to drop at the end
  int32_t seekPreroll;       // codecpar->seek_preroll
  uint64_t channelMask;      // the channel layout's mask, or 0 when unknown
  int64_t bitRate;           // codecpar->bit_rate
  int32_t timeBaseNum;       // the stream's time base, as libavformat gives it
  int32_t timeBaseDen;
  int64_t durationSamples;  // the stream's length in samples at nSamplesPerSec, or -1
  uint32_t extradataSize;   // bytes that follow this block
};
#pragma pack(pop)

// {xxxxxxxx-4156-5354-8000-534F4E414645}: "AVST", "SONAFE".
constexpr GUID AvStreamSubtype(int32_t codecId) {
  GUID g = GuidFromText("00000000-4156-5354-8000-534F4E414645");
  g.Data1 = static_cast<uint32_t>(codecId);
  return g;
}

// True when subtype is one of AvStreamSubtype's, with the codec id in *codecId.
constexpr bool IsAvStreamSubtype(const GUID& subtype, int32_t* codecId = nullptr) {
  GUID base = subtype;
  base.Data1 = 0;
  if (!(base == AvStreamSubtype(0))) return false;
  if (codecId != nullptr) *codecId = static_cast<int32_t>(subtype.Data1);
  return true;
}

inline constexpr GUID FORMAT_AvStream = GuidFromText("41565354-464D-5400-8000-534F4E414645");

// The extradata that follows the block, or null when there is none or the block is short.
inline const uint8_t* AvStreamExtradata(const AM_MEDIA_TYPE& mt) {
  if (mt.formattype != FORMAT_AvStream || mt.pbFormat == nullptr || mt.cbFormat < sizeof(AV_STREAM_FORMAT))
    return nullptr;
  const auto* f = reinterpret_cast<const AV_STREAM_FORMAT*>(mt.pbFormat);
  if (f->extradataSize == 0 || mt.cbFormat - sizeof(AV_STREAM_FORMAT) < f->extradataSize) return nullptr;
  return mt.pbFormat + sizeof(AV_STREAM_FORMAT);
}
