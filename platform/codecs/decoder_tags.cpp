/*
 * Looks up a WAVE format tag in one constant table, which is also handed out whole, so the list of
 * tags and the lookup cannot disagree. Several tags may share a codec (0x0031 and 0x0032 both give
 * AV_CODEC_ID_GSM_MS), so a codec does not lead back to a single tag.
 */
#include "codecs/decoder_tags.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace {

// In tag order. Each tag maps to the codec libavformat's WAV reader gives it.
// clang-format off
constexpr DecoderTag kTags[] = {
    {0x0002, AV_CODEC_ID_ADPCM_MS},
    {0x0006, AV_CODEC_ID_PCM_ALAW},
    {0x0007, AV_CODEC_ID_PCM_MULAW},
    {0x000A, AV_CODEC_ID_WMAVOICE},
    {0x0010, AV_CODEC_ID_ADPCM_IMA_OKI},
    {0x0011, AV_CODEC_ID_ADPCM_IMA_WAV},
    {0x0014, AV_CODEC_ID_ADPCM_G726},
    {0x0017, AV_CODEC_ID_ADPCM_IMA_OKI},
    {0x0020, AV_CODEC_ID_ADPCM_YAMAHA},
    {0x0022, AV_CODEC_ID_TRUESPEECH},
    {0x0031, AV_CODEC_ID_GSM_MS},
    {0x0032, AV_CODEC_ID_GSM_MS},
    {0x0038, AV_CODEC_ID_AMR_NB},
    {0x0040, AV_CODEC_ID_ADPCM_G726},
    {0x0042, AV_CODEC_ID_G723_1},
    {0x0045, AV_CODEC_ID_ADPCM_G726},
    {0x0050, AV_CODEC_ID_MP2},
    {0x0055, AV_CODEC_ID_MP3},
    {0x0057, AV_CODEC_ID_AMR_NB},
    {0x0058, AV_CODEC_ID_AMR_WB},
    {0x0061, AV_CODEC_ID_ADPCM_IMA_DK4},
    {0x0062, AV_CODEC_ID_ADPCM_IMA_DK3},
    {0x0064, AV_CODEC_ID_ADPCM_G726},
    {0x0069, AV_CODEC_ID_ADPCM_IMA_WAV},
    {0x0083, AV_CODEC_ID_G729},
    {0x00FF, AV_CODEC_ID_AAC},
    {0x0111, AV_CODEC_ID_G723_1},
    {0x0160, AV_CODEC_ID_WMAV1},
    {0x0161, AV_CODEC_ID_WMAV2},
    {0x0162, AV_CODEC_ID_WMAPRO},
    {0x0163, AV_CODEC_ID_WMALOSSLESS},
    {0x028F, AV_CODEC_ID_ADPCM_G722},
    {0x1500, AV_CODEC_ID_GSM_MS},
    {0x1501, AV_CODEC_ID_TRUESPEECH},
    {0x1600, AV_CODEC_ID_AAC},
    {0x1602, AV_CODEC_ID_AAC_LATM},
    {0x2000, AV_CODEC_ID_AC3},
    {0x2001, AV_CODEC_ID_DTS},
    {0x4143, AV_CODEC_ID_AAC},
    {0x706D, AV_CODEC_ID_AAC},
    {0xA100, AV_CODEC_ID_G723_1},
    {0xA106, AV_CODEC_ID_AAC},
    {0xF1AC, AV_CODEC_ID_FLAC},
};
// clang-format on

}  // namespace

// The span views a static array, so it stays valid while the program runs.
std::span<const DecoderTag> DecoderTags() { return kTags; }

// Scans from the top and takes the first match, so a second entry for a tag would have no effect.
// The search does not rely on the tag order. 0x0001 has no entry and falls through to
// AV_CODEC_ID_NONE, which FromWaveFormat turns into a refusal.
int DecoderCodecForTag(WORD tag) {
  for (const DecoderTag& t : kTags)
    if (t.tag == tag) return t.codecId;
  return AV_CODEC_ID_NONE;
}
