// The WAV header writer: its layout, its finishing patches, and the files it makes as read back
// by the header parser, ffprobe and sox.
#include <gtest/gtest.h>

#include "dshow/errors.h"
#include "com/le_bytes.h"
#include "filters/wav_header_writer.h"
#include "filters/wave_header_parser.h"
#include "process_runner.h"
#include "temp_dir.h"
#include "wav_builder.h"

namespace {

using namespace wavetest;

// Checks a WAV header writer by playing the part of its caller: Init with a format block, choose
// the size limit and whether space is reserved, take the header, append the audio and any pad
// byte, then lay the patches from Finish over the bytes already written. The finished bytes are
// checked at fixed offsets, parsed back, and in several tests saved for command-line tools to
// read. One table of formats runs through both the reserved and the classic layout. Lowering the
// size limit to 1000 brings out the RF64 form with only a few thousand bytes of audio.
Bytes Apply(Bytes file, const std::vector<WavHeaderPatch>& patches) {
  for (const auto& p : patches) {
    // A patch overwrites bytes that are already there; it must not reach past the end of the file.
    EXPECT_LE(p.offset + p.bytes.size(), file.size());
    std::copy(p.bytes.begin(), p.bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(p.offset));
  }
  return file;
}

// A whole file: header, audio, pad byte, patched.
Bytes WriteWav(const Bytes& format, const Bytes& audio, std::uint64_t frames,
               std::uint64_t limit = WavHeaderWriter::kMaxRiffSize) {
  WavHeaderWriter w;
  EXPECT_EQ(w.Init(format.data(), format.size()), S_OK);
  w.SetRf64Limit(limit);
  Bytes file = w.Header();
  Append(file, audio);
  // RIFF chunks start on even offsets, so odd audio gets a zero byte after it. Finish is still
  // given the unpadded size: 801 bytes of audio take 802 in the file, and the size field says 801.
  if (audio.size() & 1) file.push_back(0);
  std::vector<WavHeaderPatch> patches;
  EXPECT_EQ(w.Finish(audio.size(), frames, &patches), S_OK);
  return Apply(file, patches);
}

struct WriterCase {
  const char* name;
  Bytes format;
  std::size_t audioBytes;
  // Goes to Finish separately because compressed audio gives no frame count from its byte count
  // alone.
  std::uint64_t frames;
  std::size_t fmtChunkSize;  // the 'fmt ' size field
  bool fact;
  const char* ffprobeCodec;
  bool soxReads;
};

// GoogleTest finds this overload by argument lookup and prints the case's name instead of a dump
// of the struct's bytes.
void PrintTo(const WriterCase& c, std::ostream* os) { *os << c.name; }

// PCM rows pass 18 format bytes and expect 16, as cbSize is dropped. The others keep 18 plus their
// extra bytes: 18 + 22 = 40 for Extensible24, 18 + 11 = 29 for OddFmtBlock, whose odd size forces
// a pad byte inside the header. For ImaAdpcm the extra bytes F9 01 are 505 samples per block, and
// 1024 / 256 = 4 blocks give 2020 frames.
const WriterCase kWriterCases[] = {
    {"Pcm16", Fmt(1, 2, 44100, 4, 16, true), 4000, 1000, 16, false, "pcm_s16le", true},
    {"Pcm8OddLength", Fmt(1, 1, 8000, 1, 8, true), 801, 801, 16, false, "pcm_u8", true},
    {"Float32", Fmt(3, 2, 48000, 8, 32, true), 800, 100, 18, true, "pcm_f32le", true},
    {"Alaw", Fmt(6, 1, 8000, 1, 8, true), 999, 999, 18, true, "pcm_alaw", true},
    {"Extensible24", Fmt(0xFFFE, 2, 48000, 6, 24, true, ExtensibleExtra(24, 3, 1)), 600, 100, 40, true, "pcm_s24le",
     true},
    {"ImaAdpcm", Fmt(0x11, 1, 8000, 256, 4, true, {0xF9, 0x01}), 1024, 2020, 20, true, "adpcm_ima_wav", true},
    {"OddFmtBlock", Fmt(0x55, 1, 22050, 1, 0, true, Zeros(11)), 100, 1152, 29, true, "mp3", false},
};

// Both TEST_P bodies below use this fixture, so a row added to the table is tested in both
// layouts.
class WavHeaderWriterCase : public ::testing::TestWithParam<WriterCase> {};

TEST_P(WavHeaderWriterCase, WritesAFileThatReadersAgreeOn) {
  const WriterCase& c = GetParam();
  Bytes audio(c.audioBytes);
  for (std::size_t i = 0; i < audio.size(); ++i) audio[i] = static_cast<std::uint8_t>(i * 13);
  const Bytes file = WriteWav(c.format, audio, c.frames);

  // Layout: RIFF size, JUNK of 28 bytes first, 'fmt ' as given, 'fact' for non-PCM, then 'data'.
  EXPECT_EQ(0, std::memcmp(file.data(), "RIFF", 4));
  // The RIFF size leaves out its own 8-byte header but counts the pad byte after odd audio.
  EXPECT_EQ(le::Read32(&file[4]), file.size() - 8);
  EXPECT_EQ(0, std::memcmp(&file[12], "JUNK", 4));
  EXPECT_EQ(le::Read32(&file[16]), 28u);
  // 12 bytes of RIFF header, 8 of JUNK header and 28 of JUNK payload put this chunk at 48.
  EXPECT_EQ(0, std::memcmp(&file[48], "fmt ", 4));
  EXPECT_EQ(le::Read32(&file[52]), c.fmtChunkSize);
  EXPECT_EQ(0, std::memcmp(&file[56], c.format.data(), c.fmtChunkSize));
  // The size field holds the odd size while the next chunk starts on an even offset: for 29 bytes,
  // 56 + 29 + 1 = 86.
  std::size_t pos = 56 + c.fmtChunkSize + (c.fmtChunkSize & 1);
  if (c.fact) {
    EXPECT_EQ(0, std::memcmp(&file[pos], "fact", 4));
    EXPECT_EQ(le::Read32(&file[pos + 4]), 4u);
    EXPECT_EQ(le::Read32(&file[pos + 8]), c.frames);
    pos += 12;
  }
  EXPECT_EQ(0, std::memcmp(&file[pos], "data", 4));
  EXPECT_EQ(le::Read32(&file[pos + 4]), c.audioBytes);
  EXPECT_EQ(file.size(), pos + 8 + c.audioBytes + (c.audioBytes & 1));

  // Our own parser.
  CMemoryByteSource src(file.data(), file.size());
  WaveStreamInfo info;
  ASSERT_EQ(ParseWaveHeader(src, &info), S_OK);
  EXPECT_EQ(info.dataOffset, pos + 8);
  EXPECT_EQ(info.dataLength, c.audioBytes - c.audioBytes % info.blockAlign);

  // Independent readers.
  TempDir dir;
  const std::string path = dir.File("out.wav");
  WriteFile(path, file);
  std::string codec;
  ASSERT_TRUE(RunTool("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " + ShellQuote(path), &codec));
  EXPECT_EQ(codec.substr(0, codec.find('\n')), c.ffprobeCodec);
  if (c.soxReads) {
    std::string out;
    EXPECT_TRUE(RunTool("sox --i " + ShellQuote(path), &out)) << out;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, WavHeaderWriterCase, ::testing::ValuesIn(kWriterCases),
                         [](const auto& param) { return std::string(param.param.name); });

// Without the reserved space: the classic layout, 'fmt ' at byte 12, that fixed-header readers
// and mplayer's WAV demuxer expect.
TEST_P(WavHeaderWriterCase, ClassicLayoutPutsFmtAtByte12) {
  const WriterCase& c = GetParam();
  WavHeaderWriter w;
  ASSERT_EQ(w.Init(c.format.data(), c.format.size()), S_OK);
  EXPECT_TRUE(w.ReservesDs64());
  // Has to come before Header, which lays out its bytes according to this choice.
  w.ReserveDs64(false);
  Bytes file = w.Header();
  Bytes audio(c.audioBytes, 0x5A);
  Append(file, audio);
  if (audio.size() & 1) file.push_back(0);
  std::vector<WavHeaderPatch> patches;
  EXPECT_EQ(w.AudioShift(audio.size()), 0u);
  ASSERT_EQ(w.Finish(audio.size(), c.frames, &patches), S_OK);
  file = Apply(file, patches);

  EXPECT_EQ(0, std::memcmp(file.data(), "RIFF", 4));
  EXPECT_EQ(le::Read32(&file[4]), file.size() - 8);
  EXPECT_EQ(0, std::memcmp(&file[8], "WAVEfmt ", 8));
  EXPECT_EQ(le::Read32(&file[16]), c.fmtChunkSize);
  EXPECT_EQ(0, std::memcmp(&file[20], c.format.data(), c.fmtChunkSize));
  std::size_t pos = 20 + c.fmtChunkSize + (c.fmtChunkSize & 1);
  if (c.fact) {
    EXPECT_EQ(0, std::memcmp(&file[pos], "fact", 4));
    EXPECT_EQ(le::Read32(&file[pos + 8]), c.frames);
    pos += 12;
  }
  EXPECT_EQ(0, std::memcmp(&file[pos], "data", 4));
  EXPECT_EQ(le::Read32(&file[pos + 4]), c.audioBytes);
  EXPECT_EQ(w.DataOffset(), pos + 8);

  CMemoryByteSource src(file.data(), file.size());
  WaveStreamInfo info;
  ASSERT_EQ(ParseWaveHeader(src, &info), S_OK);
  EXPECT_EQ(info.dataOffset, pos + 8);
}

TEST(WavHeaderWriter, ReservesOnlyWhatMayOutgrowTheLimitWithAMarginOfHalf) {
  WavHeaderWriter w;
  const Bytes format = Fmt(1, 2, 44100, 4, 16, true);
  ASSERT_EQ(w.Init(format.data(), format.size()), S_OK);
  EXPECT_FALSE(w.MayOutgrowRiff(0));
  EXPECT_FALSE(w.MayOutgrowRiff(1ull << 30));    // 1 GiB
  EXPECT_TRUE(w.MayOutgrowRiff(0x7FFFFFFFull));  // 2 GiB
  EXPECT_TRUE(w.MayOutgrowRiff(5ull << 30));
  // Adding a header size to the largest 64-bit value would wrap round to a small number; the
  // answer must still be true.
  EXPECT_TRUE(w.MayOutgrowRiff(~0ull));
  w.SetRf64Limit(10000);  // the tests' stand-in for 4 GiB scales the margin with it
  EXPECT_FALSE(w.MayOutgrowRiff(4000));
  // Half the limit is 5000. The 80 header bytes of 16-bit PCM with reserved space take 4990 to
  // 5070, while 4000 stays well below.
  EXPECT_TRUE(w.MayOutgrowRiff(4990));  // with its header, past half the limit
}

// A classic header that the audio outgrew: the audio moves up by a 'ds64' chunk, and the
// header written again in front of it makes a complete RF64 file.
TEST(WavHeaderWriter, ClassicHeaderOutgrownBecomesRf64AfterTheAudioMoves) {
  // The odd size checks that the pad byte goes after the moved audio and is not counted as audio.
  for (const std::size_t audioBytes : {4000u, 4001u}) {
    SCOPED_TRACE(audioBytes);
    const Bytes format = Fmt(6, 1, 8000, 1, 8, true);  // A-law: 'fact' too
    WavHeaderWriter w;
    ASSERT_EQ(w.Init(format.data(), format.size()), S_OK);
    w.SetRf64Limit(1000);
    w.ReserveDs64(false);
    Bytes audio(audioBytes);
    // As 7 is odd, the pattern repeats only every 256 bytes, so the comparison below notices audio
    // that landed a few bytes off.
    for (std::size_t i = 0; i < audio.size(); ++i) audio[i] = static_cast<std::uint8_t>(i * 7);
    Bytes file = w.Header();
    Append(file, audio);
    const std::uint64_t shift = w.AudioShift(audio.size());
    ASSERT_EQ(shift, kWavDs64Chunk);
    // What the WAV destination does: move the audio up, append the pad byte, patch.
    file.insert(file.begin() + static_cast<std::ptrdiff_t>(w.DataOffset()), shift, 0xEE);
    if (audio.size() & 1) file.push_back(0);
    std::vector<WavHeaderPatch> patches;
    ASSERT_EQ(w.Finish(audio.size(), audio.size(), &patches), S_OK);
    file = Apply(file, patches);

    EXPECT_EQ(0, std::memcmp(file.data(), "RF64", 4));
    // All ones in the 32-bit field sends readers to the 64-bit sizes in 'ds64'.
    EXPECT_EQ(le::Read32(&file[4]), 0xFFFFFFFFu);
    EXPECT_EQ(0, std::memcmp(&file[8], "WAVEds64", 8));
    EXPECT_EQ(le::Read64(&file[20]), file.size() - 8);
    EXPECT_EQ(le::Read64(&file[28]), audio.size());
    CMemoryByteSource src(file.data(), file.size());
    WaveStreamInfo info;
    ASSERT_EQ(ParseWaveHeader(src, &info), S_OK);
    EXPECT_EQ(info.container, WaveContainer::Rf64);
    EXPECT_EQ(info.dataOffset, w.DataOffset() + shift);
    EXPECT_EQ(info.dataLength, audio.size());
    EXPECT_TRUE(std::equal(audio.begin(), audio.end(), file.begin() + static_cast<std::ptrdiff_t>(info.dataOffset)));

    TempDir dir;
    const std::string path = dir.File("big.wav");
    WriteFile(path, file);
    std::string probe;
    ASSERT_TRUE(
        RunTool("ffprobe -v error -show_entries stream=codec_name,duration_ts -of csv=p=0 " + ShellQuote(path), &probe));
    // Mono A-law has one byte per frame, so the duration equals the byte count, without the pad
    // byte.
    EXPECT_EQ(probe.substr(0, probe.find('\n')), "pcm_alaw," + std::to_string(audio.size()));
  }
}

TEST(WavHeaderWriter, BecomesRf64PastTheLimit) {
  const Bytes format = Fmt(1, 2, 44100, 4, 16, true);
  Bytes audio(4000, 0x11);
  const Bytes file = WriteWav(format, audio, 1000, 1000);
  EXPECT_EQ(0, std::memcmp(file.data(), "RF64", 4));
  EXPECT_EQ(le::Read32(&file[4]), 0xFFFFFFFFu);
  // With space reserved, 'ds64' takes the place of JUNK at byte 12 and the audio stays where it
  // is.
  EXPECT_EQ(0, std::memcmp(&file[12], "ds64", 4));
  EXPECT_EQ(le::Read64(&file[20]), file.size() - 8);
  EXPECT_EQ(le::Read64(&file[28]), 4000u);
  EXPECT_EQ(le::Read64(&file[36]), 1000u);

  CMemoryByteSource src(file.data(), file.size());
  WaveStreamInfo info;
  ASSERT_EQ(ParseWaveHeader(src, &info), S_OK);
  EXPECT_EQ(info.container, WaveContainer::Rf64);
  EXPECT_EQ(info.Frames(), 1000u);

  TempDir dir;
  const std::string path = dir.File("big.wav");
  WriteFile(path, file);
  std::string probe;
  ASSERT_TRUE(RunTool(
      "ffprobe -v error -show_entries stream=duration_ts,channels,sample_rate -of csv=p=0 " + ShellQuote(path), &probe));
  // ffprobe prints fields in its own order, not in the order asked for: sample rate, channels,
  // duration.
  EXPECT_EQ(probe.substr(0, probe.find('\n')), "44100,2,1000");
}

TEST(WavHeaderWriter, RefusesShortFormats) {
  WavHeaderWriter w;
  // Fourteen bytes end before the bits-per-sample field, two short of the 16 that PCM needs.
  const Bytes shortPcm(14, 0);
  EXPECT_EQ(w.Init(shortPcm.data(), shortPcm.size()), SFX_E_FMT_TOO_SHORT);
  Bytes mp3 = Fmt(0x55, 1, 22050, 1, 0, true, Zeros(12));
  mp3.resize(20);  // cbSize says 12, only 2 are there
  EXPECT_EQ(w.Init(mp3.data(), mp3.size()), SFX_E_FMT_TOO_SHORT);
  EXPECT_EQ(w.Init(nullptr, 18), E_POINTER);
}

TEST(WavHeaderWriter, PcmTakesSixteenBytesWhateverItsCbSize) {
  const Bytes format = Fmt(1, 1, 8000, 2, 16, true, {}, 0);
  WavHeaderWriter w;
  ASSERT_EQ(w.Init(format.data(), format.size()), S_OK);
  EXPECT_FALSE(w.HasFact());
  // RIFF header 12, reserved chunk 36, 'fmt ' 8 + 16, 'data' header 8: the audio starts at 80.
  EXPECT_EQ(w.DataOffset(), 12u + 36 + 24 + 8);
}

TEST(WavHeaderWriter, EmptyDataIsAValidFile) {
  const Bytes file = WriteWav(Fmt(1, 1, 8000, 2, 16, true), {}, 0);
  CMemoryByteSource src(file.data(), file.size());
  WaveStreamInfo info;
  ASSERT_EQ(ParseWaveHeader(src, &info), S_OK);
  EXPECT_EQ(info.Frames(), 0u);
}

}  // namespace
