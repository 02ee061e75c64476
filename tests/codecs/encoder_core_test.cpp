// The encoder core in memory: every catalogue format opens and encodes, framing and padding
// follow the WAV rules, any PCM input converts, and errors map to the layer's codes.
#include "codec_formats.h"
#include "codecs/encoder_core.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "av/error.h"
#include "codecs/mpeg_audio_frame.h"
#include "dshow/errors.h"
#include "pcm_synthesis.h"

namespace {

// The samples in one of the PCM layouts.
std::vector<BYTE> Encode(const std::vector<double>& s, PcmSampleType t) {
  switch (t) {
    case PcmSampleType::U8: return PcmBytes(s, SampleType::U8);
    case PcmSampleType::S16: return PcmBytes(s, SampleType::S16);
    case PcmSampleType::S24: return PcmBytes(s, SampleType::S24);
    case PcmSampleType::S32: return PcmBytes(s, SampleType::S32);
    case PcmSampleType::F32: return PcmBytes(s, SampleType::F32);
    case PcmSampleType::F64: return PcmBytes(s, SampleType::F64);
  }
  return {};
}

PcmFormat Input(int channels, int rate, PcmSampleType t = PcmSampleType::S16, std::uint64_t mask = 0) {
  PcmFormat f;
  f.channels = channels;
  f.sampleRate = rate;
  f.type = t;
  f.blockAlign = channels * BytesPerSample(t);
  f.channelMask = mask;
  return f;
}

// Encodes all of pcm, in pieces of `piece` bytes (0: one write), and returns what came out.
struct Result {
  HRESULT hr = S_OK;
  std::vector<BYTE> bytes;
  long long consumed = 0;
  EncoderCore::EncoderInfo info;
  EncoderCore::PacketStats stats;
};

Result EncodeAll(const PcmFormat& in, const CodecDescriptor& codec, const FormatDescriptor& format,
                 const std::vector<BYTE>& pcm, std::size_t piece = 0,
                 EncoderCore::Start start = EncoderCore::Start::StreamStart) {
  Result r;
  EncoderCore core;
  r.hr = core.Open(in, codec, format, start);
  if (FAILED(r.hr)) return r;
  r.info = core.Info();
  const auto take = [&] {
    const auto out = core.Output();
    r.bytes.insert(r.bytes.end(), out.begin(), out.end());
    core.ConsumeOutput();
  };
  if (piece == 0) piece = pcm.size();
  for (std::size_t at = 0; at < pcm.size() && SUCCEEDED(r.hr); at += piece) {
    r.hr = core.Write(pcm.data() + at, std::min(piece, pcm.size() - at));
    take();
  }
  if (SUCCEEDED(r.hr)) r.hr = core.Finish();
  take();
  r.consumed = core.FramesConsumed();
  r.stats = core.Stats();
  return r;
}

// The bytes of `count` ADTS frames from the first'th (each header's frame length).
std::vector<BYTE> AdtsFrames(const std::vector<BYTE>& s, long long first, long long count) {
  std::size_t at = 0, from = 0;
  for (long long i = 0; at + 7 <= s.size() && i < first + count; ++i) {
    if (i == first) from = at;
    const std::size_t length = ((s[at + 3] & 0x03u) << 11) | (s[at + 4] << 3) | (s[at + 5] >> 5);
    if (length < 7) break;
    at += length;
  }
  return std::vector<BYTE>(s.begin() + static_cast<std::ptrdiff_t>(std::min(from, at)),
                           s.begin() + static_cast<std::ptrdiff_t>(std::min(at, s.size())));
}

WORD ExtraLe16(const FormatDescriptor& f) { return WORD(f.extra[0] | (f.extra[1] << 8)); }

// The blocks of a WMA stream of `frames` source frames: the encoder lags one frame behind its
// input (its priming), so the last source frame comes out in block (frames - 1) / frameSize + 1,
// counted from 0; the stream ends there, or one block later when the blocks are odd-sized and
// their count would be odd (the data chunk stays even).
long long WmaBlocks(long long frames, int frameSize, int blockAlign) {
  const long long carrying = frames == 0 ? 1 : (frames - 1) / frameSize + 2;
  return carrying + (blockAlign % 2 == 1 && carrying % 2 == 1 ? 1 : 0);
}

class EveryFormat : public ::testing::TestWithParam<FormatRef> {};

// One second of the 44.1 kHz 16-bit stereo two-tone source, written in odd-sized pieces, gives
// the same bytes as one write, framed and padded as the WAV rules ask.
TEST_P(EveryFormat, EncodesWholePacketsWithTheRightFramingAndPadding) {
  const CodecDescriptor& codec = CodecTable()[GetParam().codec];
  const FormatDescriptor& f = codec.formats[GetParam().format];
  SCOPED_TRACE(f.label);
  const int frames = 44100;
  const std::vector<BYTE> pcm = Encode(Tones(2, 44100, frames), PcmSampleType::S16);
  const Result whole = EncodeAll(Input(2, 44100), codec, f, pcm);
  ASSERT_EQ(whole.hr, S_OK);
  const Result pieces = EncodeAll(Input(2, 44100), codec, f, pcm, 1001);
  ASSERT_EQ(pieces.hr, S_OK);
  EXPECT_EQ(pieces.bytes, whole.bytes);

  ASSERT_FALSE(whole.bytes.empty());
  EXPECT_EQ(whole.bytes.size() % 2, 0u) << "the data chunk must stay even";
  EXPECT_EQ(static_cast<long long>(whole.bytes.size()), whole.stats.totalBytes);
  const double expectedFrames = double(frames) * f.wave.nSamplesPerSec / 44100.0;
  EXPECT_NEAR(double(whole.consumed), expectedFrames, 1.0);

  const auto& s = whole.stats;
  switch (codec.kind) {
    case CodecKind::ImaAdpcm:
    case CodecKind::MsAdpcm:
      EXPECT_EQ(whole.info.frameSize, ExtraLe16(f)) << "wSamplesPerBlock";
      EXPECT_EQ(s.minBytes, f.wave.nBlockAlign);
      EXPECT_EQ(s.maxBytes, f.wave.nBlockAlign);
      break;
    case CodecKind::Gsm:
      EXPECT_EQ(whole.info.frameSize, 320);
      EXPECT_EQ(s.minBytes, 65);
      EXPECT_EQ(s.maxBytes, 65);
      EXPECT_EQ(s.packets % 2, 0);
      break;
    case CodecKind::G7231:
      EXPECT_EQ(whole.info.frameSize, 240);
      EXPECT_EQ(s.maxBytes, 24);
      EXPECT_EQ(s.minBytes, 24);
      break;
    case CodecKind::Wma1:
    case CodecKind::Wma2:
      EXPECT_EQ(whole.info.frameSize, ExtraLe16(f)) << "the frame length in the extra bytes";
      EXPECT_EQ(s.minBytes, f.wave.nBlockAlign) << "every packet is one block";
      EXPECT_EQ(s.maxBytes, f.wave.nBlockAlign);
      // The source plus the frame of silence, rounded up to whole frames and an even count.
      EXPECT_GE(s.packets * whole.info.frameSize, expectedFrames + whole.info.frameSize);
      if (f.wave.nBlockAlign % 2 == 1) {
        EXPECT_EQ(s.packets % 2, 0);
      }
      // And not a block more than that: see WmaEndsAtTheBlockThatCarriesTheLastFrame.
      EXPECT_EQ(s.packets, WmaBlocks(whole.consumed, whole.info.frameSize, f.wave.nBlockAlign));
      break;
    case CodecKind::Ac3:
      EXPECT_EQ(whole.info.frameSize, 1536);
      if (f.wave.nSamplesPerSec != 44100) {
        EXPECT_EQ(s.minBytes, f.wave.nBlockAlign);
        EXPECT_EQ(s.maxBytes, f.wave.nBlockAlign);
      }
      EXPECT_EQ(whole.bytes[0], 0x0B);
      EXPECT_EQ(whole.bytes[1], 0x77);
      break;
    case CodecKind::Mp3:
    case CodecKind::Mp2: {
      if (codec.kind == CodecKind::Mp3) {
        EXPECT_EQ(whole.info.initialPadding, 1105) << "nCodecDelay";
      }
      // Nothing but whole frames of the right layer, to the last byte (no stray pad byte).
      const int layerBits = codec.kind == CodecKind::Mp3 ? 0x02 : 0x04;
      std::size_t at = 0;
      while (at + 4 <= whole.bytes.size()) {
        ASSERT_EQ(whole.bytes[at + 1] & 0x06, layerBits);
        const std::size_t length = MpegFrameLength(&whole.bytes[at]);
        ASSERT_GT(length, 4u) << "a frame header at " << at;
        at += length;
      }
      EXPECT_EQ(at, whole.bytes.size());
      break;
    }
    case CodecKind::Aac: {
      // The data is nothing but ADTS frames (and perhaps one pad byte).
      static const int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000};
      std::size_t at = 0;
      long long count = 0;
      while (at + 7 <= whole.bytes.size()) {
        const BYTE* h = &whole.bytes[at];
        ASSERT_EQ(h[0], 0xFF);
        ASSERT_EQ(h[1], 0xF1) << "MPEG-4, layer 0, no CRC";
        EXPECT_EQ(h[2] >> 6, 1) << "profile LC";
        EXPECT_EQ(kRates[(h[2] >> 2) & 0xF], int(f.wave.nSamplesPerSec));
        EXPECT_EQ(((h[2] & 1) << 2) | (h[3] >> 6), f.wave.nChannels);
        const std::size_t length = ((h[3] & 3) << 11) | (h[4] << 3) | (h[5] >> 5);
        EXPECT_EQ(((h[5] & 0x1F) << 6) | (h[6] >> 2), 0x7FF) << "buffer fullness";
        EXPECT_EQ(h[6] & 3, 0) << "one raw block";
        ASSERT_GT(length, 7u);
        at += length;
        ++count;
      }
      EXPECT_EQ(count, s.packets);
      EXPECT_LE(whole.bytes.size() - at, 1u);
      if (at < whole.bytes.size()) {
        EXPECT_EQ(whole.bytes.back(), 0);
      }
      break;
    }
    case CodecKind::Pcm:
    case CodecKind::ALaw:
    case CodecKind::MuLaw:
      // Every frame, and one silent sample when that count is odd.
      EXPECT_EQ(static_cast<long long>(whole.bytes.size()), (whole.consumed * f.wave.nBlockAlign + 1) / 2 * 2);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, EveryFormat, ::testing::ValuesIn(AllFormats()), FormatName);

const CodecDescriptor& Codec(CodecKind k) {
  for (const CodecDescriptor& c : CodecTable())
    if (c.kind == k) return c;
  return CodecTable()[0];
}

// Lengths around the frame boundaries, for odd-sized blocks (WMA 2, 44.1 kHz stereo 128 kb/s:
// 743 bytes) and even ones (WMA 1, 48 kHz stereo 128 kb/s: 682 bytes), both 2048-sample frames.
TEST(EncoderCore, WmaEndsAtTheBlockThatCarriesTheLastFrame) {
  struct Case {
    CodecKind kind;
    int format;
    WORD blockAlign;
    int rate;
  };
  for (const Case c : {Case{CodecKind::Wma2, 9, 743, 44100}, Case{CodecKind::Wma1, 8, 682, 48000}}) {
    const CodecDescriptor& codec = Codec(c.kind);
    const FormatDescriptor& f = codec.formats[static_cast<std::size_t>(c.format)];
    ASSERT_EQ(f.wave.nBlockAlign, c.blockAlign);
    for (const int frames : {1, 2047, 2048, 2049, 4095, 4096, 4097, 6144, 88200}) {
      SCOPED_TRACE(std::string(f.label) + ", " + std::to_string(frames) + " frames");
      const Result r = EncodeAll(Input(2, c.rate), codec, f, Encode(Tones(2, c.rate, frames), PcmSampleType::S16));
      ASSERT_EQ(r.hr, S_OK);
      ASSERT_EQ(r.info.frameSize, 2048);
      EXPECT_EQ(r.consumed, frames);
      EXPECT_EQ(r.stats.packets, WmaBlocks(frames, 2048, c.blockAlign));
      EXPECT_EQ(r.bytes.size(), static_cast<std::size_t>(r.stats.packets) * c.blockAlign);
    }
  }
}

// An AAC encoder opened mid-stream starts its rate control where the format's settles: other
// packets from its first frames on, to the same length. A codec with no settled value opens
// alike either way.
TEST(EncoderCore, MidStreamAacStartsItsRateControlSettled) {
  const PcmFormat in = Input(2, 44100);
  const std::vector<std::int16_t> music = MusicLike(20, 44100, 2);
  const auto* data = reinterpret_cast<const BYTE*>(music.data());
  const std::vector<BYTE> pcm(data, data + music.size() * 2);
  const CodecDescriptor& aac = Codec(CodecKind::Aac);
  const FormatDescriptor& f = aac.formats[6];
  ASSERT_STREQ(f.label, "Stereo - 44 kHz - 128 kbps");
  ASSERT_GT(f.settings.settledLambda, 0);
  const Result start = EncodeAll(in, aac, f, pcm);
  const Result mid = EncodeAll(in, aac, f, pcm, 0, EncoderCore::Start::MidStream);
  ASSERT_EQ(start.hr, S_OK);
  ASSERT_EQ(mid.hr, S_OK);
  EXPECT_EQ(mid.consumed, start.consumed);
  EXPECT_EQ(mid.stats.packets, start.stats.packets);
  EXPECT_NE(AdtsFrames(mid.bytes, 0, 10), AdtsFrames(start.bytes, 0, 10)) << "another start";

  const CodecDescriptor& mp3 = Codec(CodecKind::Mp3);
  const FormatDescriptor& m = mp3.formats[17];
  const Result mp3Start = EncodeAll(in, mp3, m, pcm);
  const Result mp3Mid = EncodeAll(in, mp3, m, pcm, 0, EncoderCore::Start::MidStream);
  ASSERT_EQ(mp3Start.hr, S_OK);
  EXPECT_TRUE(mp3Mid.bytes == mp3Start.bytes);
}

// PCM 44.1 kHz 16-bit stereo: the input goes to the output untouched, converter skipped.
TEST(EncoderCore, MatchingPcmPassesThroughUnconverted) {
  const CodecDescriptor& pcm = Codec(CodecKind::Pcm);
  const FormatDescriptor& f = pcm.formats[17];
  ASSERT_STREQ(f.label, "Stereo - 44 kHz - 1411 kbps");
  const std::vector<BYTE> in = Encode(Tones(2, 44100, 10000), PcmSampleType::S16);
  const Result r = EncodeAll(Input(2, 44100), pcm, f, in, 333);
  ASSERT_EQ(r.hr, S_OK);
  EXPECT_FALSE(r.info.resampling);
  EXPECT_EQ(r.bytes, in);
  EXPECT_EQ(r.consumed, 10000);
}

// Every input layout gives the same 16-bit samples, to within the input's own precision.
TEST(EncoderCore, ConvertsEveryPcmLayoutToTheEncodersFormat) {
  const CodecDescriptor& pcm = Codec(CodecKind::Pcm);
  const FormatDescriptor& f = pcm.formats[17];
  const std::vector<double> tones = Tones(2, 44100, 5000);
  const std::vector<BYTE> reference = Encode(tones, PcmSampleType::S16);
  for (PcmSampleType t :
       {PcmSampleType::U8, PcmSampleType::S24, PcmSampleType::S32, PcmSampleType::F32, PcmSampleType::F64}) {
    SCOPED_TRACE(int(t));
    const Result r = EncodeAll(Input(2, 44100, t), pcm, f, Encode(tones, t), 1001);
    ASSERT_EQ(r.hr, S_OK);
    EXPECT_TRUE(r.info.resampling);
    ASSERT_EQ(r.bytes.size(), reference.size());
    const int tolerance = t == PcmSampleType::U8 ? 300 : 2;
    int worst = 0;
    for (std::size_t i = 0; i < reference.size(); i += 2) {
      const int a = std::int16_t(reference[i] | (reference[i + 1] << 8));
      const int b = std::int16_t(r.bytes[i] | (r.bytes[i + 1] << 8));
      worst = std::max(worst, std::abs(a - b));
    }
    EXPECT_LE(worst, tolerance);
  }
}

// 96 kHz, 6 channels (5.1 by mask) and 8-bit mono sources all encode to every codec's first
// and last formats, consuming the source's length at the output rate.
TEST(EncoderCore, ResamplesAndRemixesAnySource) {
  struct Source {
    PcmFormat in;
    int frames;
  };
  const Source sources[] = {
      {Input(2, 96000), 96000 / 2},
      {Input(6, 48000, PcmSampleType::S16, 0x3F), 48000 / 2},
      {Input(6, 44100, PcmSampleType::F32), 44100 / 2},
      {Input(1, 8000, PcmSampleType::U8), 8000 / 2},
      {Input(1, 22050, PcmSampleType::S24), 22050 / 2},
  };
  for (const Source& s : sources) {
    const std::vector<BYTE> pcm = Encode(Tones(s.in.channels, s.in.sampleRate, s.frames), s.in.type);
    for (const CodecDescriptor& c : CodecTable()) {
      for (const FormatDescriptor* f : {&c.formats.front(), &c.formats.back()}) {
        SCOPED_TRACE(std::to_string(s.in.channels) + "ch " + std::to_string(s.in.sampleRate) + " -> " +
                     std::to_string(c.index) + " " + f->label);
        const Result r = EncodeAll(s.in, c, *f, pcm, 4099);
        ASSERT_EQ(r.hr, S_OK);
        EXPECT_EQ(r.bytes.size() % 2, 0u);
        EXPECT_NEAR(double(r.consumed), double(s.frames) * f->wave.nSamplesPerSec / s.in.sampleRate, 1.0);
      }
    }
  }
}

// One-byte-a-frame formats with an odd frame count get one silent sample.
TEST(EncoderCore, PadsOddOneByteStreamsWithASilentSample) {
  struct Case {
    CodecKind kind;
    int format;
    BYTE silence;
  };
  for (const Case& k : {Case{CodecKind::Pcm, 0, 0x80}, Case{CodecKind::ALaw, 0, 0xD5}, Case{CodecKind::MuLaw, 0, 0xFF}}) {
    const CodecDescriptor& c = Codec(k.kind);
    const FormatDescriptor& f = c.formats[k.format];
    ASSERT_EQ(f.wave.nBlockAlign, 1);
    const Result r = EncodeAll(Input(1, 8000), c, f, Encode(Tones(1, 8000, 15999), PcmSampleType::S16));
    ASSERT_EQ(r.hr, S_OK);
    EXPECT_EQ(r.consumed, 15999);
    ASSERT_EQ(r.bytes.size(), 16000u);
    EXPECT_EQ(r.bytes.back(), k.silence);
    // And an even count needs none.
    const Result even = EncodeAll(Input(1, 8000), c, f, Encode(Tones(1, 8000, 16000), PcmSampleType::S16));
    EXPECT_EQ(even.bytes.size(), 16000u);
  }
}

// A partial frame at the end of the input is not audio: it is dropped.
TEST(EncoderCore, DropsAPartialLastInputFrame) {
  const CodecDescriptor& pcm = Codec(CodecKind::Pcm);
  std::vector<BYTE> in = Encode(Tones(2, 44100, 100), PcmSampleType::S16);
  in.push_back(1);
  in.push_back(2);
  const Result r = EncodeAll(Input(2, 44100), pcm, pcm.formats[17], in, 7);
  ASSERT_EQ(r.hr, S_OK);
  EXPECT_EQ(r.consumed, 100);
  EXPECT_EQ(r.bytes.size(), 400u);
}

TEST(EncoderCore, ReportsAMissingEncoderAndRefusedSettings) {
  const CodecDescriptor& g723 = Codec(CodecKind::G7231);
  FormatDescriptor missing = g723.formats[0];
  missing.settings.encoder = "no_such_encoder";
  EncoderCore core;
  EXPECT_EQ(core.Open(Input(1, 8000), g723, missing), SFX_E_ENCODER_MISSING);
  EXPECT_FALSE(core.IsOpen());

  FormatDescriptor refused = g723.formats[0];
  refused.settings.bitRate = 0;  // G.723.1 takes only 6300
  EXPECT_EQ(core.Open(Input(1, 8000), g723, refused), SFX_E_ENCODER_OPEN);

  const CodecDescriptor& ima = Codec(CodecKind::ImaAdpcm);
  FormatDescriptor oddBlock = ima.formats[0];
  oddBlock.settings.blockSize = 300;  // not a power of two
  EXPECT_EQ(core.Open(Input(1, 8000), ima, oddBlock), SFX_E_ENCODER_OPEN);

  EXPECT_EQ(core.Write(nullptr, 0), E_UNEXPECTED);
  EXPECT_EQ(core.Finish(), E_UNEXPECTED);
}

TEST(EncoderCore, FinishIsOnce) {
  const CodecDescriptor& pcm = Codec(CodecKind::Pcm);
  EncoderCore core;
  ASSERT_EQ(core.Open(Input(2, 44100), pcm, pcm.formats[17]), S_OK);
  EXPECT_EQ(core.Finish(), S_OK);
  const BYTE b[4] = {};
  EXPECT_EQ(core.Write(b, 4), E_UNEXPECTED);
  EXPECT_EQ(core.Finish(), E_UNEXPECTED);
}

TEST(AvError, MapsErrnoCodesThroughTheErrnoMappingAndTagsToEncoderFailed) {
  EXPECT_EQ(HResultFromAvError(0), S_OK);
  EXPECT_EQ(HResultFromAvError(5), S_OK);
  EXPECT_EQ(HResultFromAvError(-ENOMEM), E_OUTOFMEMORY);
  EXPECT_EQ(HResultFromAvError(-EINVAL), E_INVALIDARG);
  EXPECT_EQ(HResultFromAvError(-EACCES), E_ACCESSDENIED);
  // AVERROR_BUG, AVERROR_EXTERNAL, AVERROR_EOF: negated four-character tags.
  const auto tag = [](char a, char b, char c, char d) {
    return -int(unsigned(a) | (unsigned(b) << 8) | (unsigned(c) << 16) | (unsigned(d) << 24));
  };
  EXPECT_EQ(HResultFromAvError(tag('B', 'U', 'G', '!')), SFX_E_ENCODER_FAILED);
  EXPECT_EQ(HResultFromAvError(tag('E', 'X', 'T', ' ')), SFX_E_ENCODER_FAILED);
  EXPECT_EQ(HResultFromAvError(tag('E', 'O', 'F', ' ')), SFX_E_ENCODER_FAILED);
}

}  // namespace
