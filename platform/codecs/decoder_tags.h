// The WAVE format tags that the audio decoder takes, and the libavcodec codec of each.
//
//   const int id = DecoderCodecForTag(0x0011);   // AV_CODEC_ID_ADPCM_IMA_WAV; 0 for none
//
// Written out rather than read from libavformat's RIFF table: that table also answers for tags
// it matches only by letter case (0x0065 as 0x0045), and it names formats that a WAV data chunk
// cannot carry (Vorbis and Speex lose their packet boundaries there). Plain PCM and float are
// not in it: they need no decoder.
#pragma once

#include <span>

#include "com/types.h"

struct DecoderTag {
  WORD tag;
  int codecId;  // AVCodecID
};

std::span<const DecoderTag> DecoderTags();

// The codec for the tag, or 0 (AV_CODEC_ID_NONE) when the decoder does not take it.
int DecoderCodecForTag(WORD tag);
