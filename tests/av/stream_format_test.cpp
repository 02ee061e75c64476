// The conversion pair between AVCodecParameters and the engine's stream format: what the
// demultiplexer writes, the decoder reads back field for field, and a block read back and
// written again is the same bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "av/holders.h"
#include "av/stream_format.h"
#include "dshow/av_stream_format.h"
#include "dshow/errors.h"

namespace {

// One stream to convert. The parameters that have no column here, such as the bit rate and frame
// size, are the same constants in each row and are set by ParamsOf.
struct ParamRow {
  const char* name;
  AVCodecID codec;
  int channels;
  std::uint64_t mask;  // 0: an unordered layout of the count
  int rate;
  int extradata;
  int initialPadding;
  int trailingPadding;
  AVRational timeBase;
  std::int64_t duration;
};

av::CodecParametersPtr ParamsOf(const ParamRow& row) {
  av::CodecParametersPtr par(avcodec_parameters_alloc());
  par->codec_type = AVMEDIA_TYPE_AUDIO;
  par->codec_id = row.codec;
  par->codec_tag = 0x1234;
  // The PCM row carries a real sample format and the others -1, FFmpeg's value for an unknown one,
  // so both have to survive the round trip.
  par->format = row.codec == AV_CODEC_ID_PCM_S24LE ? AV_SAMPLE_FMT_S32 : -1;
  par->sample_rate = row.rate;
  if (row.mask != 0) {
    EXPECT_EQ(av_channel_layout_from_mask(&par->ch_layout, row.mask), 0);
  } else {
    par->ch_layout.order = AV_CHANNEL_ORDER_UNSPEC;
    par->ch_layout.nb_channels = row.channels;
  }
  par->block_align = 4 * row.channels;
  par->bits_per_coded_sample = 16;
  par->bits_per_raw_sample = 24;
  par->frame_size = 1152;
  par->initial_padding = row.initialPadding;
  par->trailing_padding = row.trailingPadding;
  par->seek_preroll = 80;
  par->bit_rate = 192000;
  if (row.extradata > 0) {
    // libavcodec frees extradata with its own allocator when the parameters go, and its readers
    // may run past the end, so the buffer comes from av_mallocz with zeroed padding that
    // extradata_size leaves out.
    par->extradata = static_cast<uint8_t*>(av_mallocz(row.extradata + AV_INPUT_BUFFER_PADDING_SIZE));
    // The bytes run 1, 8, 15 and so on modulo 256, with no repeat within 256 bytes, so a shifted
    // or cut copy fails the later memcmp.
    for (int i = 0; i < row.extradata; ++i) par->extradata[i] = static_cast<uint8_t>(i * 7 + 1);
    par->extradata_size = row.extradata;
  }
  return par;
}

class StreamFormatRoundTrip : public testing::TestWithParam<ParamRow> {};

TEST_P(StreamFormatRoundTrip, ParametersComeBackFieldForField) {
  const ParamRow& row = GetParam();
  const av::CodecParametersPtr in = ParamsOf(row);
  std::vector<BYTE> block;
  // The time base and duration travel beside the parameters because AVCodecParameters has no field
  // for them.
  ASSERT_EQ(av::StreamFormatFromParameters(*in, {row.timeBase, row.duration}, &block), S_OK);
  ASSERT_EQ(block.size(), sizeof(AV_STREAM_FORMAT) + static_cast<std::size_t>(row.extradata));
  AV_STREAM_FORMAT f;
  std::memcpy(&f, block.data(), sizeof f);
  // The block is packed: its fields are read by value, never bound to a reference.
  EXPECT_EQ(+f.wfx.nAvgBytesPerSec, 24000u);
  EXPECT_EQ(+f.extradataSize, static_cast<uint32_t>(row.extradata));

  av::CodecParametersPtr out(avcodec_parameters_alloc());
  av::StreamTiming timing;
  ASSERT_EQ(av::ParametersFromStreamFormat(block.data(), block.size(), out.get(), &timing), S_OK);
  EXPECT_EQ(out->codec_type, AVMEDIA_TYPE_AUDIO);
  EXPECT_EQ(out->codec_id, in->codec_id);
  EXPECT_EQ(out->codec_tag, in->codec_tag);
  EXPECT_EQ(out->format, in->format);
  EXPECT_EQ(out->sample_rate, in->sample_rate);
  // Zero means equal; a different layout gives 1 and an error a negative value, so the test is for
  // exactly 0.
  EXPECT_EQ(av_channel_layout_compare(&out->ch_layout, &in->ch_layout), 0);
  EXPECT_EQ(out->block_align, in->block_align);
  EXPECT_EQ(out->bits_per_coded_sample, in->bits_per_coded_sample);
  EXPECT_EQ(out->bits_per_raw_sample, in->bits_per_raw_sample);
  EXPECT_EQ(out->frame_size, in->frame_size);
  EXPECT_EQ(out->initial_padding, in->initial_padding);
  EXPECT_EQ(out->trailing_padding, in->trailing_padding);
  EXPECT_EQ(out->seek_preroll, in->seek_preroll);
  EXPECT_EQ(out->bit_rate, in->bit_rate);
  ASSERT_EQ(out->extradata_size, in->extradata_size);
  if (row.extradata > 0) {
    EXPECT_EQ(std::memcmp(out->extradata, in->extradata, row.extradata), 0);
  }
  // av_cmp_q compares values, not fields: 2/96000 would pass for 1/48000.
  EXPECT_EQ(av_cmp_q(timing.timeBase, row.timeBase), 0);
  EXPECT_EQ(timing.durationSamples, row.duration);

  std::vector<BYTE> again;
  // Writing from the values just read, not from the input, shows that reading lost nothing the
  // block holds, including fields that are not compared one by one above.
  ASSERT_EQ(av::StreamFormatFromParameters(*out, timing, &again), S_OK);
  EXPECT_EQ(again, block);
}

// The duration counts samples whatever the time base is: the MP3 row's 220500 at 44100 Hz is 5
// seconds, though its time base is 1/14112000. Durations of -1 and 0 must come back unchanged too.
// Extradata runs from none to 4000 bytes.
INSTANTIATE_TEST_SUITE_P(
    Rows, StreamFormatRoundTrip,
    testing::Values(
        ParamRow{"Mp3Stereo", AV_CODEC_ID_MP3, 2, AV_CH_LAYOUT_STEREO, 44100, 0, 0, 0, {1, 14112000}, 220500},
        ParamRow{"OpusWithHeader", AV_CODEC_ID_OPUS, 2, AV_CH_LAYOUT_STEREO, 48000, 19, 312, 0, {1, 48000}, -1},
        ParamRow{"Aac51", AV_CODEC_ID_AAC, 6, AV_CH_LAYOUT_5POINT1, 48000, 5, 1024, 0, {1, 48000}, 480000},
        ParamRow{"FlacUnorderedTen", AV_CODEC_ID_FLAC, 10, 0, 96000, 34, 0, 0, {1, 96000}, 96000},
        ParamRow{"Pcm24Mono", AV_CODEC_ID_PCM_S24LE, 1, AV_CH_LAYOUT_MONO, 8000, 0, 0, 0, {1, 8000}, 8000},
        ParamRow{"VorbisPadded", AV_CODEC_ID_VORBIS, 1, AV_CH_LAYOUT_MONO, 22050, 4000, 0, 576, {1, 1000}, 0}),
    [](const testing::TestParamInfo<ParamRow>& info) { return info.param.name; });

TEST(StreamFormat, ABlockShorterThanItsHeaderOrItsExtradataIsRefused) {
  const av::CodecParametersPtr in =
      ParamsOf({"x", AV_CODEC_ID_MP3, 2, AV_CH_LAYOUT_STEREO, 44100, 8, 0, 0, {1, 44100}, -1});
  std::vector<BYTE> block;
  ASSERT_EQ(av::StreamFormatFromParameters(*in, {}, &block), S_OK);
  av::CodecParametersPtr out(avcodec_parameters_alloc());
  // One byte less than the fixed header, so not even the extradata size can be relied on.
  EXPECT_EQ(av::ParametersFromStreamFormat(block.data(), sizeof(AV_STREAM_FORMAT) - 1, out.get(), nullptr),
            VFW_E_INVALIDMEDIATYPE);
  // Here the header is whole but announces 8 bytes of extradata where 7 remain.
  EXPECT_EQ(av::ParametersFromStreamFormat(block.data(), block.size() - 1, out.get(), nullptr), VFW_E_INVALIDMEDIATYPE);
  EXPECT_EQ(av::ParametersFromStreamFormat(nullptr, 0, out.get(), nullptr), VFW_E_INVALIDMEDIATYPE);
  // The same block at full length passes with a null timing, so the refusals above come from the
  // sizes and not from the missing output.
  EXPECT_EQ(av::ParametersFromStreamFormat(block.data(), block.size(), out.get(), nullptr), S_OK);
  EXPECT_EQ(out->extradata_size, 8);
}

TEST(StreamFormat, AMaskThatDoesNotNameTheChannelsReadsAsUnordered) {
  const av::CodecParametersPtr in =
      ParamsOf({"x", AV_CODEC_ID_AC3, 2, AV_CH_LAYOUT_STEREO, 48000, 0, 0, 0, {1, 48000}, -1});
  std::vector<BYTE> block;
  ASSERT_EQ(av::StreamFormatFromParameters(*in, {}, &block), S_OK);
  AV_STREAM_FORMAT f;
  std::memcpy(&f, block.data(), sizeof f);
  // Six speakers are now named for a block that still says two channels. The header is copied out,
  // changed and copied back because the block is a plain byte vector.
  f.channelMask = AV_CH_LAYOUT_5POINT1;
  std::memcpy(block.data(), &f, sizeof f);
  av::CodecParametersPtr out(avcodec_parameters_alloc());
  ASSERT_EQ(av::ParametersFromStreamFormat(block.data(), block.size(), out.get(), nullptr), S_OK);
  // The count wins and the order is dropped. This differs from av::ChannelLayout, which turns the
  // same pair of two channels and a 5.1 mask into stereo.
  EXPECT_EQ(out->ch_layout.order, AV_CHANNEL_ORDER_UNSPEC);
  EXPECT_EQ(out->ch_layout.nb_channels, 2);
}

}  // namespace
