// The WAVE header parser against small files built byte by byte, one per case of the reading
// policy: what decodes (and to how many frames), and what is refused with which code.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "dshow/errors.h"
#include "filters/wave_header_parser.h"
#include "wav_builder.h"

namespace {

using namespace wavetest;

// The success value of the case table. Any other expected code marks a row as a refusal, whose
// frames and blockAlign aren't looked at.
constexpr HRESULT OK = S_OK;


// A whole 'fmt ' chunk of 24 bytes, header included, where Simple takes the bare payload. Its
// frames are 4 bytes, which is why 40 bytes of audio come out as 10 frames throughout the table.
Bytes Pcm16Stereo() { return Chunk("fmt ", Fmt(1, 2, 44100, 4, 16)); }
// Gives 1, 8, 15 and so on, repeating after 256 bytes, so that a comparison fails if audio is read
// from a slightly wrong offset.
Bytes Audio(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + 1);
  return b;
}
Bytes DataChunk(std::size_t n) { return Chunk("data", Audio(n)); }
Bytes Simple(const Bytes& fmtPayload, std::size_t dataBytes) {
  return Riff(Chunk("fmt ", fmtPayload) + DataChunk(dataBytes));
}
// The three sizes and a zero 32-bit count fill the default 28 bytes. A smaller size cuts the
// payload from its end: 16 keeps the RIFF and data sizes but loses the frame count, which the
// parser must refuse.
Bytes Ds64(std::uint64_t riff, std::uint64_t data, std::uint64_t frames, std::uint32_t size = 28) {
  Bytes p;
  U64(p, riff);
  U64(p, data);
  U64(p, frames);
  U32(p, 0);
  p.resize(size);
  return Chunk("ds64", p);
}
// The container width (bits) and the valid bits are separate arguments, as samples may fill just
// part of their container: 24 valid bits in 32 are accepted, 24 in 16 are refused.
Bytes Ext(std::uint16_t ch, std::uint32_t rate, std::uint16_t block, std::uint16_t bits, std::uint16_t valid,
          std::uint32_t mask, std::uint32_t sub) {
  return Fmt(0xFFFE, ch, rate, block, bits, true, ExtensibleExtra(valid, mask, sub));
}
// Empty chunks are 8 bytes each, the smallest step the walk can take, so the chunk count grows
// large while the file stays small.
Bytes ManyJunk(std::size_t count) {
  Bytes b;
  for (std::size_t i = 0; i < count; ++i) Append(b, Chunk("JUNK", {}));
  return b;
}

struct Case {
  const char* name;
  // A function rather than finished bytes, so a row's file is built when its test runs and not for
  // the whole table at program start.
  std::function<Bytes()> make;
  HRESULT expected;
  std::uint64_t frames = 0;      // when expected is OK
  std::uint16_t blockAlign = 0;  // when non-zero, checked too
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The numbers after a chunk's bytes or the RIFF body replace the size field, and -1 keeps the true
// size; this is how a row makes a header that lies. DataTruncated claims 4000 bytes but holds 41,
// of which 40 make 10 whole frames. A size that runs past the end is tolerated for 'data', but it
// swallows what follows: ChunkSizeUnknownBeforeFmt loses its 'fmt ' chunk that way. PCM block
// alignment is derived when it is too small or no multiple of the channels (5 becomes 4), yet 8
// for 24-bit stereo is refused.
const Case kCases[] = {
    // The file's identity.
    {"Pcm16Stereo", [] { return Simple(Fmt(1, 2, 44100, 4, 16), 40); }, OK, 10, 4},
    {"Empty", [] { return Bytes{}; }, SFX_E_NOT_WAVE},
    {"ShorterThanHeader", [] { return Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0}; }, SFX_E_NOT_WAVE},
    {"Rifx", [] { return Riff(Pcm16Stereo() + DataChunk(40), -1, "RIFX"); }, SFX_E_BIG_ENDIAN},
    {"LowerCaseRiff", [] { return Riff(Pcm16Stereo() + DataChunk(40), -1, "riff"); }, SFX_E_NOT_WAVE},
    {"FormNotWave", [] { return Riff(Pcm16Stereo() + DataChunk(40), -1, "RIFF", "AVI "); }, SFX_E_NOT_WAVE},
    {"BytesBeforeMagic", [] { return Bytes{0} + Simple(Fmt(1, 2, 44100, 4, 16), 40); }, SFX_E_NOT_WAVE},
    {"Aiff", [] { return Riff(Chunk("COMM", Zeros(18)), -1, "FORM", "AIFF"); }, SFX_E_NOT_WAVE},
    {"Wave64", [] { return Bytes{'r', 'i', 'f', 'f', 0x2E, 0x91, 0xCF, 0x11, 0xA5, 0xD6, 0x28, 0xDB}; }, SFX_E_NOT_WAVE},
    {"Id3", [] { return Bytes{'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFB}; }, SFX_E_NOT_WAVE},
    // RIFF size: advisory.
    {"RiffSizeZero", [] { return Riff(Pcm16Stereo() + DataChunk(40), 0); }, OK, 10},
    {"RiffSizeUnknown", [] { return Riff(Pcm16Stereo() + DataChunk(40), 0xFFFFFFFF); }, OK, 10},
    {"RiffSizeTooSmall", [] { return Riff(Pcm16Stereo() + DataChunk(40), 4); }, OK, 10},
    {"RiffSizePastEnd", [] { return Riff(Pcm16Stereo() + DataChunk(40), 100000); }, OK, 10},
    // Data sizes.
    {"DataTruncated", [] { return Riff(Pcm16Stereo() + Chunk("data", Audio(41), 4000)); }, OK, 10},
    {"DataSizeUnknown", [] { return Riff(Pcm16Stereo() + Chunk("data", Audio(40), 0xFFFFFFFF)); }, OK, 10},
    {"DataSizePiped", [] { return Riff(Pcm16Stereo() + Chunk("data", Audio(40), 0x7FFFF000)); }, OK, 10},
    {"DataSizeZeroWithAudio", [] { return Riff(Pcm16Stereo() + Chunk("data", Audio(40), 0)); }, OK, 10},
    {"DataSizeZeroAtEnd", [] { return Riff(Pcm16Stereo() + Chunk("data", {})); }, OK, 0},
    {"DataSizeZeroThenList", [] { return Riff(Pcm16Stereo() + Chunk("data", {}) + Chunk("LIST", Audio(12))); }, OK, 0},
    {"PartialLastFrameDropped", [] { return Riff(Pcm16Stereo() + Chunk("data", Audio(43))); }, OK, 10},
    {"TrailingGarbage", [] { return Simple(Fmt(1, 2, 44100, 4, 16), 40) + Audio(333); }, OK, 10},
    {"TwoFilesJoined", [] { return Simple(Fmt(1, 2, 44100, 4, 16), 40) + Simple(Fmt(1, 1, 8000, 2, 16), 400); }, OK, 10,
     4},
    // Chunk walking.
    {"DataBeforeFmt", [] { return Riff(DataChunk(40) + Pcm16Stereo()); }, OK, 10, 4},
    {"TwoFmtFirstWins", [] { return Riff(Chunk("fmt ", Fmt(1, 1, 8000, 2, 16)) + Pcm16Stereo() + DataChunk(40)); }, OK,
     20, 2},
    {"TwoDataFirstWins", [] { return Riff(Pcm16Stereo() + DataChunk(40) + DataChunk(400)); }, OK, 10},
    {"MetadataSkipped",
     [] {
       // The 31-byte LIST is the one odd chunk here. The walk must step over its pad byte, or it
       // would read the next headers one byte off and miss 'data'.
       return Riff(Chunk("JUNK", Zeros(28)) + Chunk("bext", Zeros(602)) + Pcm16Stereo() + Chunk("LIST", Audio(31)) +
                   Chunk("PEAK", Zeros(24)) + Chunk("cue ", Zeros(28)) + Chunk("smpl", Zeros(36)) + DataChunk(40));
     },
     OK, 10},
    {"OddChunkPadded", [] { return Riff(Chunk("LIST", Audio(7)) + Pcm16Stereo() + DataChunk(40)); }, OK, 10},
    {"OddChunkPadMissing", [] { return Riff(Chunk("LIST", Audio(7), -1, false) + Pcm16Stereo() + DataChunk(40)); }, OK,
     10},
    {"ZeroChunkId", [] { return Riff(Chunk("\0\0\0\0", Zeros(4)) + Pcm16Stereo() + DataChunk(40)); }, OK, 10},
    {"NonPrintableChunkId", [] { return Riff(Chunk("\x01\x02\x03\x04", Zeros(6)) + Pcm16Stereo() + DataChunk(40)); }, OK,
     10},
    {"ChunkSizeUnknownBeforeFmt",
     [] { return Riff(Chunk("LIST", Audio(8), 0xFFFFFFFF) + Pcm16Stereo() + DataChunk(40)); }, SFX_E_NO_FMT_CHUNK},
    {"ChunkSizeWrapsAfterData", [] { return Riff(Pcm16Stereo() + DataChunk(40) + Chunk("LIST", {}, 0xFFFFFFF8)); }, OK,
     10},
    {"TwentyThousandChunks", [] { return Riff(ManyJunk(20000) + Pcm16Stereo() + DataChunk(40)); }, OK, 10},
    {"TooManyChunks", [] { return Riff(ManyJunk(kMaxWaveChunks + 1) + Pcm16Stereo() + DataChunk(40)); },
     SFX_E_TOO_MANY_CHUNKS},
    {"NoFmt", [] { return Riff(DataChunk(40)); }, SFX_E_NO_FMT_CHUNK},
    {"NoData", [] { return Riff(Pcm16Stereo()); }, SFX_E_NO_DATA_CHUNK},
    {"NoChunksAtAll", [] { return Riff({}); }, SFX_E_NO_FMT_CHUNK},
    {"DataToEndBeforeFmt", [] { return Riff(Chunk("data", Audio(40), 0xFFFFFFFF) + Pcm16Stereo()); }, SFX_E_NO_FMT_CHUNK},
    {"WrongPcmFactIgnored", [] { return Riff(Pcm16Stereo() + Chunk("fact", Zeros(2)) + DataChunk(40)); }, OK, 10},
    // The format block.
    {"FmtTooShort", [] { return Riff(Chunk("fmt ", Zeros(14)) + DataChunk(40)); }, SFX_E_FMT_TOO_SHORT},
    {"FmtCutByEnd",
     [] {
       // The 'fmt ' chunk comes last and is cut: its header promises 16 bytes and the file ends
       // after 10. With 'data' in front, the walk has to go on past the audio to reach it and must
       // then refuse the partial block.
       Bytes f = Fmt(1, 2, 44100, 4, 16);
       f.resize(10);
       return Riff(DataChunk(40) + Chunk("fmt ", f, 16));
     },
     SFX_E_FMT_TOO_SHORT},
    {"Fmt18WithCbSize", [] { return Simple(Fmt(1, 2, 44100, 4, 16, true, {}, 0), 40); }, OK, 10},
    {"PcmCbSizeIgnored", [] { return Simple(Fmt(1, 2, 44100, 4, 16, true, {}, 5000), 40); }, OK, 10},
    {"Pcm8Mono", [] { return Simple(Fmt(1, 1, 8000, 1, 8), 11); }, OK, 11, 1},
    {"Pcm24", [] { return Simple(Fmt(1, 2, 48000, 6, 24), 60); }, OK, 10, 6},
    {"Pcm32", [] { return Simple(Fmt(1, 2, 48000, 8, 32), 80); }, OK, 10, 8},
    {"Pcm64", [] { return Simple(Fmt(1, 1, 48000, 8, 64), 80); }, OK, 10, 8},
    {"Pcm12InTwoBytes", [] { return Simple(Fmt(1, 1, 48000, 2, 12), 20); }, OK, 10, 2},
    {"Float32", [] { return Simple(Fmt(3, 2, 48000, 8, 32), 80); }, OK, 10, 8},
    {"Float64", [] { return Simple(Fmt(3, 1, 48000, 8, 64), 80); }, OK, 10, 8},
    {"Float16Refused", [] { return Simple(Fmt(3, 1, 48000, 2, 16), 20); }, SFX_E_BAD_BITS},
    {"Float24Refused", [] { return Simple(Fmt(3, 1, 48000, 3, 24), 30); }, SFX_E_BAD_BITS},
    {"Float8Refused", [] { return Simple(Fmt(3, 1, 48000, 1, 8), 30); }, SFX_E_BAD_BITS},
    {"ZeroBits", [] { return Simple(Fmt(1, 1, 48000, 2, 0), 20); }, SFX_E_BAD_BITS},
    {"SixtyFiveBits", [] { return Simple(Fmt(1, 1, 48000, 9, 65), 18); }, SFX_E_BAD_BITS},
    {"ZeroChannels", [] { return Simple(Fmt(1, 0, 48000, 2, 16), 20); }, SFX_E_BAD_CHANNELS},
    {"TooManyChannels", [] { return Simple(Fmt(1, 1025, 8000, 2050, 16), 2050); }, SFX_E_BAD_CHANNELS},
    {"MaxChannels", [] { return Simple(Fmt(1, 1024, 8000, 2048, 16), 2048 * 3); }, OK, 3, 2048},
    {"ZeroRate", [] { return Simple(Fmt(1, 1, 0, 2, 16), 20); }, SFX_E_BAD_SAMPLE_RATE},
    {"AbsurdRate", [] { return Simple(Fmt(1, 1, 768001, 2, 16), 20); }, SFX_E_BAD_SAMPLE_RATE},
    {"MaxRate", [] { return Simple(Fmt(1, 1, 768000, 2, 16), 20); }, OK, 10},
    {"OneHertz", [] { return Simple(Fmt(1, 1, 1, 2, 16), 20); }, SfxLowSampleRate(1)},
    {"BelowLowestRate", [] { return Simple(Fmt(1, 1, 999, 2, 16), 20); }, SfxLowSampleRate(999)},
    {"LowestRate", [] { return Simple(Fmt(1, 1, 1000, 2, 16), 20); }, OK, 10},
    {"BlockAlignZeroDerived", [] { return Simple(Fmt(1, 2, 44100, 0, 16), 40); }, OK, 10, 4},
    {"BlockAlignOddDerived", [] { return Simple(Fmt(1, 2, 44100, 5, 16), 40); }, OK, 10, 4},
    {"BlockAlignSmallDerived", [] { return Simple(Fmt(1, 2, 44100, 1, 16), 40); }, OK, 10, 4},
    {"Pcm24In32Refused", [] { return Simple(Fmt(1, 2, 48000, 8, 24), 80); }, SFX_E_BAD_BLOCK_ALIGN},
    {"AvgBytesZeroIgnored",
     [] {
       Bytes f = Fmt(1, 2, 44100, 4, 16);
       // Bytes 8 to 11 are the average byte rate. Nothing in the frame count may depend on it, so
       // zero is accepted.
       std::memset(&f[8], 0, 4);
       return Simple(f, 40);
     },
     OK, 10},
    {"UnknownTag", [] { return Simple(Fmt(0x1234, 2, 44100, 4, 16), 40); }, SfxUnsupportedTag(0x1234)},
    {"UnknownTagZero", [] { return Simple(Fmt(0, 2, 44100, 4, 16), 40); }, SfxUnsupportedTag(0)},
    // WAVE_FORMAT_EXTENSIBLE.
    {"ExtensiblePcm24", [] { return Simple(Ext(6, 48000, 18, 24, 24, 0x3F, 1), 180); }, OK, 10, 18},
    {"ExtensiblePcm24In32", [] { return Simple(Ext(2, 48000, 8, 32, 24, 3, 1), 80); }, OK, 10, 8},
    {"ExtensibleFloat", [] { return Simple(Ext(2, 96000, 8, 32, 32, 3, 3), 80); }, OK, 10, 8},
    {"ExtensibleBadMaskIgnored", [] { return Simple(Ext(2, 48000, 4, 16, 16, 0x7, 1), 40); }, OK, 10, 4},
    {"ExtensibleUnknownGuid",
     [] { return Simple(Fmt(0xFFFE, 2, 48000, 4, 16, true, ExtensibleExtra(16, 3, 1, Bytes(12, 0x5A))), 40); },
     SFX_E_UNSUPPORTED_SUBFORMAT},
    {"ExtensibleAlawGuid", [] { return Simple(Ext(1, 8000, 1, 8, 8, 4, 6), 40); }, SFX_E_UNSUPPORTED_SUBFORMAT},
    {"ExtensibleCutShort", [] { return Simple(Fmt(0xFFFE, 2, 48000, 4, 16, true, Zeros(10), 22), 40); },
     SFX_E_BAD_EXTENSIBLE},
    {"ExtensibleCbSizeZero", [] { return Simple(Fmt(0xFFFE, 2, 48000, 4, 16, true, ExtensibleExtra(16, 3, 1), 0), 40); },
     SFX_E_BAD_EXTENSIBLE},
    {"ExtensibleNoCbSize", [] { return Simple(Fmt(0xFFFE, 2, 48000, 4, 16), 40); }, SFX_E_BAD_EXTENSIBLE},
    {"ExtensibleValidAboveContainer", [] { return Simple(Ext(2, 48000, 4, 16, 24, 3, 1), 40); }, SFX_E_BAD_BITS},
    // Compressed formats keep their own type.
    {"Alaw", [] { return Simple(Fmt(6, 1, 8000, 1, 8, true), 101); }, OK, 101, 1},
    {"MulawBlockDerived", [] { return Simple(Fmt(7, 2, 8000, 0, 8, true), 100); }, OK, 50, 2},
    {"ImaAdpcmWholeBlocks",
     [] {
       // 1300 bytes hold two whole blocks of 512, and the last 276 are dropped. For a compressed
       // format Frames() counts blocks, not samples, and the zero in 'fact' doesn't change that.
       return Riff(Chunk("fmt ", Fmt(0x11, 1, 22050, 512, 4, true, {0xF9, 0x03})) + Chunk("fact", Zeros(4)) +
                   DataChunk(1300));
     },
     OK, 2, 512},
    {"Mp3BlockZero", [] { return Simple(Fmt(0x55, 2, 44100, 0, 0, true, Zeros(12)), 1001); }, OK, 1001, 1},
    {"CompressedCbSizePastChunk",
     [] {
       // The format claims 60000 extra bytes but has 2. A compressed format is still accepted, and
       // the common checks in ParsesOrRefuses require the cbSize it returns to match the bytes it
       // kept. The extensible rows differ: there a short extension is an error.
       return Simple(Fmt(0x31, 1, 8000, 65, 0, true, {0x40, 0x01}, 60000), 130);
     },
     OK, 2, 65},
    // RF64 and BW64.
    {"Rf64",
     [] { return Riff(Ds64(100, 40, 10) + Pcm16Stereo() + Chunk("data", Audio(40), 0xFFFFFFFF), 0xFFFFFFFF, "RF64"); },
     OK, 10},
    {"Rf64DataPastEnd",
     [] {
       // 'ds64' promises a gigabyte and the file has 42 bytes. The 64-bit size is held to the end
       // of the file just like a 32-bit one, leaving 40 bytes or 10 frames.
       return Riff(Ds64(100, 1 << 30, 10) + Pcm16Stereo() + Chunk("data", Audio(42), 0xFFFFFFFF), 0xFFFFFFFF, "RF64");
     },
     OK, 10},
    {"Rf64SmallSizesIn32Bits", [] { return Riff(Ds64(0, 0, 0) + Pcm16Stereo() + DataChunk(40), -1, "RF64"); }, OK, 10},
    {"Bw64",
     [] { return Riff(Ds64(100, 40, 10) + Pcm16Stereo() + Chunk("data", Audio(40), 0xFFFFFFFF), 0xFFFFFFFF, "BW64"); },
     OK, 10},
    {"Rf64WithoutDs64", [] { return Riff(Pcm16Stereo() + DataChunk(40), 0xFFFFFFFF, "RF64"); }, SFX_E_NO_DS64},
    {"Rf64ShortDs64", [] { return Riff(Ds64(100, 40, 10, 16) + Pcm16Stereo() + DataChunk(40), 0xFFFFFFFF, "RF64"); },
     SFX_E_NO_DS64},
    {"Rf64Ds64NotFirst",
     [] { return Riff(Chunk("JUNK", Zeros(4)) + Ds64(100, 40, 10) + Pcm16Stereo() + DataChunk(40), 0xFFFFFFFF, "RF64"); },
     SFX_E_NO_DS64},
    {"Rf64Ds64Truncated", [] { return Riff(Chunk("ds64", Zeros(8), 28), 0xFFFFFFFF, "RF64"); }, SFX_E_NO_DS64},
};

class WaveHeaderParserCase : public ::testing::TestWithParam<Case> {};

TEST_P(WaveHeaderParserCase, ParsesOrRefuses) {
  const Case& c = GetParam();
  const Bytes bytes = c.make();
  CMemoryByteSource src(bytes.data(), bytes.size());
  WaveStreamInfo info;
  const HRESULT hr = ParseWaveHeader(src, &info);
  // Compares the exact code, since some carry the offending value: a rate of 999 and a rate of 1
  // are different results. The cast makes the hex output show the code as an unsigned 32-bit
  // number.
  ASSERT_EQ(hr, c.expected) << std::hex << "got 0x" << static_cast<std::uint32_t>(hr);
  if (c.expected != OK) return;
  EXPECT_EQ(info.Frames(), c.frames);
  if (c.blockAlign != 0) {
    EXPECT_EQ(info.blockAlign, c.blockAlign);
  }
  // The format block is self-consistent and bounded by what it says.
  ASSERT_GE(info.format.size(), 18u);
  // The cbSize, low byte first. At least 18 bytes are required even when the file's own block had
  // 16, so callers can read this field for plain PCM too. A false cbSize must have been corrected:
  // PcmCbSizeIgnored says 5000 in the file.
  const std::size_t cb = info.format[16] | (info.format[17] << 8);
  EXPECT_EQ(info.format.size(), 18 + cb);
  // A derived alignment has to be written back into the block at bytes 12 and 13, otherwise the
  // format handed on would contradict the value used to count frames.
  EXPECT_EQ(info.format[12] | (info.format[13] << 8), info.blockAlign);
  // Whatever the size fields claimed, the reported audio lies inside the file, so a reader can use
  // offset and length without clamping them again.
  EXPECT_LE(info.dataOffset + info.dataLength, bytes.size());
  // Partial frames are cut off here and not left to the reader: 43 bytes of 4-byte frames are
  // reported as 40.
  EXPECT_EQ(info.dataLength % info.blockAlign, 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, WaveHeaderParserCase, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(WaveHeaderParser, DataOffsetAndBytesAreExact) {
  const Bytes bytes = Riff(Chunk("LIST", Audio(5)) + Pcm16Stereo() + DataChunk(40));
  CMemoryByteSource src(bytes.data(), bytes.size());
  WaveStreamInfo info;
  ASSERT_EQ(ParseWaveHeader(src, &info), S_OK);
  // RIFF header 12, LIST 8 + 5 + 1 pad = 14, 'fmt ' chunk 24, 'data' header 8: the audio starts at
  // 58. The odd LIST makes a missed pad byte show in this sum.
  EXPECT_EQ(info.dataOffset, 12u + 14 + 24 + 8);
  EXPECT_EQ(info.dataLength, 40u);
  EXPECT_EQ(info.formatTag, WAVE_FORMAT_PCM);
  EXPECT_EQ(info.subtype, MEDIASUBTYPE_PCM);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.samplesPerSec, 44100u);
  EXPECT_EQ(info.bitsPerSample, 16);
  EXPECT_FALSE(info.compressed);
  EXPECT_FALSE(info.dataTruncated);
  // Checks the offset against the content as well: the first audio byte is 1, followed by 8, so
  // being off by one byte fails.
  EXPECT_EQ(0, std::memcmp(bytes.data() + info.dataOffset, Audio(40).data(), 40));
}

TEST(WaveHeaderParser, ExtensibleKeepsItsBlockAndSubtype) {
  const Bytes bytes = Simple(Ext(2, 96000, 8, 32, 32, 3, 3), 80);
  CMemoryByteSource src(bytes.data(), bytes.size());
  WaveStreamInfo info;
  ASSERT_EQ(ParseWaveHeader(src, &info), S_OK);
  EXPECT_EQ(info.formatTag, WAVE_FORMAT_EXTENSIBLE);
  // The tag of the block stays extensible while sampleTag gives the format found in the subformat,
  // so code that picks a decoder needs sampleTag and not formatTag.
  EXPECT_EQ(info.sampleTag, WAVE_FORMAT_IEEE_FLOAT);
  EXPECT_EQ(info.subtype, MEDIASUBTYPE_IEEE_FLOAT);
  // 18 bytes of base format and the 22-byte extension. The extension opens with two bytes of valid
  // bits, which puts the low byte of the channel mask at 20.
  ASSERT_EQ(info.format.size(), 40u);
  EXPECT_EQ(info.format[20], 3);  // channel mask kept: two bits for two channels
}

TEST(WaveHeaderParser, CompressedKeepsExtraBytesAndFact) {
  const Bytes extra = {1, 0, 2, 0, 0, 0, 0xA0, 1, 1, 0, 0x51, 4};
  const Bytes bytes =
      Riff(Chunk("fmt ", Fmt(0x55, 2, 44100, 1, 0, true, extra)) + Chunk("fact", {0x10, 0x27, 0, 0}) + DataChunk(1000));
  CMemoryByteSource src(bytes.data(), bytes.size());
  WaveStreamInfo info;
  ASSERT_EQ(ParseWaveHeader(src, &info), S_OK);
  EXPECT_TRUE(info.compressed);
  EXPECT_EQ(info.subtype, MediaSubtypeFromTag(0x55));
  ASSERT_EQ(info.format.size(), 18 + extra.size());
  // The extra bytes follow the 18-byte base unchanged; a decoder for the format may need them, so
  // they can't be rebuilt or dropped.
  EXPECT_EQ(0, std::memcmp(info.format.data() + 18, extra.data(), extra.size()));
  ASSERT_TRUE(info.factFrames.has_value());
  // The bytes 10 27 00 00 are 0x2710 with the low byte first, which is 10000.
  EXPECT_EQ(*info.factFrames, 10000u);
}

TEST(WaveHeaderParser, TruncatedDataIsFlagged) {
  const Bytes bytes = Riff(Pcm16Stereo() + Chunk("data", Audio(41), 4000));
  CMemoryByteSource src(bytes.data(), bytes.size());
  WaveStreamInfo info;
  ASSERT_EQ(ParseWaveHeader(src, &info), S_OK);
  EXPECT_TRUE(info.dataTruncated);
  // Two separate effects: the size is first held to what the file has, which sets the flag, and
  // then rounded down to whole 4-byte frames.
  EXPECT_EQ(info.dataLength, 40u);
}

// A source of several gigabytes: real header bytes, then zeros, nothing held in memory.
class SparseSource final : public IByteSource {
 public:
  SparseSource(Bytes head, std::uint64_t size) : head_(std::move(head)), size_(size) {}
  // Reading at or past the end is a success with zero bytes, and a read across the end is
  // shortened. Callers have to look at the count in got and not just at the result.
  HRESULT ReadAt(std::uint64_t offset, void* buf, std::size_t len, std::size_t* got) override {
    // Counted so that a test can show the parser jumps over the audio instead of reading through
    // it.
    ++reads;
    *got = 0;
    if (offset >= size_) return S_OK;
    // The minimum is taken in 64 bits before narrowing; the bytes left may be more than a 32-bit
    // size_t can hold, but the result is no larger than len.
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(len, size_ - offset));
    auto* out = static_cast<std::uint8_t*>(buf);
    for (std::size_t i = 0; i < n; ++i) out[i] = offset + i < head_.size() ? head_[offset + i] : 0;
    *got = n;
    return S_OK;
  }
  std::uint64_t Size() override { return size_; }
  int reads = 0;

 private:
  Bytes head_;
  std::uint64_t size_;
};

TEST(WaveHeaderParser, WrappedRiffOverFourGigabytesReadsToTheEnd) {
  const std::uint64_t size = 5ull << 30;
  const std::uint64_t audio = size - 44;
  // Both size fields lose their upper bits in the casts. 5 GiB - 44 is stored as 1 GiB - 44, a
  // believable size that is 4 GiB too small. The parser must notice that the file goes on and take
  // the audio to its end.
  Bytes head =
      Riff(Pcm16Stereo() + Chunk("data", {}, static_cast<std::uint32_t>(audio)), static_cast<std::uint32_t>(size - 8));
  SparseSource src(head, size);
  WaveStreamInfo info;
  ASSERT_EQ(ParseWaveHeader(src, &info), S_OK);
  EXPECT_EQ(info.dataOffset, 44u);
  EXPECT_EQ(info.dataLength, audio);
  // A bound on the number of calls, not an exact count, so the parser may change how it groups its
  // reads. Walking 5 GiB in pieces would go far beyond it.
  EXPECT_LT(src.reads, 20);  // no walk through the gigabytes
}

TEST(WaveHeaderParser, Rf64OverFourGigabytes) {
  const std::uint64_t audio = (6ull << 30) + 4;
  Bytes head =
      Riff(Ds64(audio + 72 - 8, audio, audio / 4) + Pcm16Stereo() + Chunk("data", {}, 0xFFFFFFFF), 0xFFFFFFFF, "RF64");
  // Ten bytes follow the audio, so the file's end gives the wrong answer: it would yield audio + 8
  // after rounding to whole frames. The expected length can come only from the 64-bit size in
  // 'ds64'.
  SparseSource src(head, head.size() + audio + 10);
  WaveStreamInfo info;
  ASSERT_EQ(ParseWaveHeader(src, &info), S_OK);
  EXPECT_EQ(info.container, WaveContainer::Rf64);
  EXPECT_EQ(info.dataLength, audio);
  EXPECT_EQ(info.Frames(), audio / 4);
}

// Serves the 12-byte RIFF header and then fails, so the parser gets past the identity check and
// meets the error while walking the chunks.
class FailingSource final : public IByteSource {
 public:
  explicit FailingSource(Bytes head) : head_(std::move(head)) {}
  HRESULT ReadAt(std::uint64_t offset, void* buf, std::size_t len, std::size_t* got) override {
    // Decided by where a read starts. One that begins below 12 is answered from memory even if it
    // reaches further.
    if (offset >= 12) return SFX_E_SOURCE_READ;
    CMemoryByteSource m(head_.data(), head_.size());
    return m.ReadAt(offset, buf, len, got);
  }
  // Larger than the 84 bytes really held, so the parser has no reason to stop for lack of data
  // before it tries the failing read.
  std::uint64_t Size() override { return 1000; }

 private:
  Bytes head_;
};

TEST(WaveHeaderParser, ReadErrorIsReturned) {
  FailingSource src(Simple(Fmt(1, 2, 44100, 4, 16), 40));
  WaveStreamInfo info;
  // The source's own code must come through. Treating the failure as the end of the file would
  // report a missing 'fmt ' chunk and blame the file for a read error.
  EXPECT_EQ(ParseWaveHeader(src, &info), SFX_E_SOURCE_READ);
}

TEST(WaveHeaderParser, LooksLikeWave) {
  const Bytes riff = Simple(Fmt(1, 2, 44100, 4, 16), 40);
  EXPECT_TRUE(LooksLikeWave(riff.data(), riff.size()));
  // Just the 12-byte header with no chunks. The check goes by the identifiers alone, so it accepts
  // a file that ParseWaveHeader would go on to refuse.
  const Bytes rf64 = Riff({}, 0, "RF64");
  EXPECT_TRUE(LooksLikeWave(rf64.data(), rf64.size()));
  const Bytes bw64 = Riff({}, 0, "BW64");
  EXPECT_TRUE(LooksLikeWave(bw64.data(), bw64.size()));
  const Bytes rifx = Riff({}, 0, "RIFX");
  // Big-endian files are turned down here, while ParseWaveHeader gives them a code of their own,
  // SFX_E_BIG_ENDIAN.
  EXPECT_FALSE(LooksLikeWave(rifx.data(), rifx.size()));
  // One byte short of the 12 that hold the RIFF id, the size and the WAVE form. The buffer has
  // more, so this shows that the length passed in is respected.
  EXPECT_FALSE(LooksLikeWave(riff.data(), 11));
}

}  // namespace
