// Compressed WAV sources that other programs write (ffmpeg, sox) through the job, with the
// audio decoder registered as the system has it: they convert with the right length; damage in
// the middle completes or fails with one message; a stream that cannot be decoded, or that no
// decoder takes, fails with one message that names its format. Live objects are counted by the
// harness after each job.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "job_harness.h"
#include "process_runner.h"
#include "wav_builder.h"

namespace {

using wavetest::operator+;

constexpr int kOutRate = 44100;

class DecodedSources : public JobHarness {
 protected:
  DecodedSources() : JobHarness(true) {}

  // Index of PCM's "Stereo - 44 kHz - 1411 kbps".
  int PcmStereo44(int codec) const {
    CCodecEntry* entry = (*catalog)[codec];
    for (int i = 0; i < entry->GetSize(); ++i) {
      CFormatEntry* f = entry->GetAt(i);
      if (f->GetChannels() == 2 && f->GetSamplesPerSec() == 44100 && f->GetAvgBytesPerSec() == 176400) return i;
    }
    ADD_FAILURE() << "no 16-bit stereo 44.1 kHz PCM format";
    return 0;
  }

  // Converts to 16-bit stereo 44.1 kHz PCM; the frames the result holds (-1 when none).
  long ToPcm(const std::string& source, const std::string& dest) {
    const int pcm = Codec("PCM");
    Encode(source, dest, pcm, PcmStereo44(pcm));
    if (!Completed()) return -1;
    const ProcessResult r = RunProcess({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                                        "stream=duration_ts", "-of", "csv=p=0", dest});
    return r.status == 0 ? std::atol(r.out.c_str()) : -1;
  }

  bool Make(const std::string& command, const std::string& out) {
    return RunProcess({"sh", "-c", "OUT='" + out + "'; " + command}).status == 0;
  }
};

struct MadeSource {
  const char* name;
  const char* command;  // writes $OUT
  int rate;
  long slack;  // frames at the source rate that the result may differ from 1 s by: its framing
};

void PrintTo(const MadeSource& s, std::ostream* os) { *os << s.name; }

// One second each. ffmpeg's 'fact' counts whole blocks (IMA, MS and Yamaha ADPCM) and, for MP3,
// the encoder's priming too, while it states a codec delay of 1393 where LAME's is 1105, so its
// MP3 files come out up to a frame long or short; sox writes the exact length.
const MadeSource kMadeSources[] = {
    {"sox_alaw_8k_mono", "sox -n -r 8000 -c 1 -e a-law \"$OUT\" synth 1 sine 440", 8000, 0},
    {"sox_ulaw_16k_stereo", "sox -n -r 16000 -c 2 -e u-law \"$OUT\" synth 1 sine 440 sine 660", 16000, 0},
    {"sox_ima_22k_stereo", "sox -n -r 22050 -c 2 -e ima-adpcm \"$OUT\" synth 1 sine 440", 22050, 0},
    {"sox_ms_11k_mono", "sox -n -r 11025 -c 1 -e ms-adpcm \"$OUT\" synth 1 sine 440", 11025, 0},
    {"sox_gsm_8k_mono", "sox -n -r 8000 -c 1 -e gsm-full-rate \"$OUT\" synth 1 sine 440", 8000, 320},
    {"ffmpeg_alaw_48k_stereo", "ffmpeg -v error -f lavfi -i sine=f=440:r=48000:d=1 -ac 2 -c:a pcm_alaw \"$OUT\"", 48000,
     0},
    {"ffmpeg_ulaw_32k_mono", "ffmpeg -v error -f lavfi -i sine=f=440:r=32000:d=1 -c:a pcm_mulaw \"$OUT\"", 32000, 0},
    {"ffmpeg_ima_44k_stereo", "ffmpeg -v error -f lavfi -i sine=f=440:r=44100:d=1 -ac 2 -c:a adpcm_ima_wav \"$OUT\"",
     44100, 2041},
    {"ffmpeg_ms_48k_stereo", "ffmpeg -v error -f lavfi -i sine=f=440:r=48000:d=1 -ac 2 -c:a adpcm_ms \"$OUT\"", 48000,
     2036},
    {"ffmpeg_gsm_8k_mono", "ffmpeg -v error -f lavfi -i sine=f=440:r=8000:d=1 -c:a libgsm_ms \"$OUT\"", 8000, 320},
    {"ffmpeg_g726_8k_mono", "ffmpeg -v error -f lavfi -i sine=f=440:r=8000:d=1 -c:a adpcm_g726 -b:a 32k \"$OUT\"", 8000,
     0},
    {"ffmpeg_g722_16k_mono", "ffmpeg -v error -f lavfi -i sine=f=440:r=16000:d=1 -c:a adpcm_g722 \"$OUT\"", 16000, 2},
    {"ffmpeg_yamaha_22k_mono", "ffmpeg -v error -f lavfi -i sine=f=440:r=22050:d=1 -c:a adpcm_yamaha \"$OUT\"", 22050,
     1024},
    {"ffmpeg_mp3_44k_stereo", "ffmpeg -v error -f lavfi -i sine=f=440:r=44100:d=1 -ac 2 -c:a libmp3lame \"$OUT\"", 44100,
     1152},
    {"ffmpeg_mp3_22k_mono", "ffmpeg -v error -f lavfi -i sine=f=440:r=22050:d=1 -c:a libmp3lame \"$OUT\"", 22050, 1152},
    {"ffmpeg_mp3_8k_mono", "ffmpeg -v error -f lavfi -i sine=f=440:r=8000:d=1 -c:a libmp3lame \"$OUT\"", 8000, 576},
};

class MadeSources : public DecodedSources, public ::testing::WithParamInterface<MadeSource> {};

TEST_P(MadeSources, ConvertWithTheRightLength) {
  const MadeSource& s = GetParam();
  const std::string source = File(std::string(s.name) + ".wav"), dest = File("out.wav");
  ASSERT_TRUE(Make(s.command, source));
  const long frames = ToPcm(source, dest);
  EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages.front());
  ASSERT_GT(frames, 0);
  const long exact = kOutRate;  // one second
  const long slack = (s.slack * kOutRate + s.rate - 1) / s.rate + 3;
  EXPECT_GE(frames, exact - slack) << "decoded " << frames;
  EXPECT_LE(frames, exact + slack) << "decoded " << frames;
}

INSTANTIATE_TEST_SUITE_P(FfmpegAndSox, MadeSources, ::testing::ValuesIn(kMadeSources),
                         [](const auto& info) { return std::string(info.param.name); });

// Pseudo-random bytes over the middle third of the data chunk.
void DamageMiddle(const std::string& path) {
  wavetest::Bytes b = wavetest::ReadFile(path);
  std::size_t data = 12;
  while (data + 8 <= b.size() &&
         std::string(b.begin() + static_cast<long>(data), b.begin() + static_cast<long>(data) + 4) != "data")
    data += 8 + (b[data + 4] | (b[data + 5] << 8) | (b[data + 6] << 16) | (std::size_t(b[data + 7]) << 24));
  ASSERT_LT(data + 8, b.size());
  const std::size_t from = data + 8 + (b.size() - data - 8) / 3, to = data + 8 + 2 * (b.size() - data - 8) / 3;
  std::uint32_t x = 2463534242u;
  for (std::size_t i = from; i < to; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b[i] = static_cast<std::uint8_t>(x);
  }
  wavetest::WriteFile(path, b);
}

// slack -1: a stream of frames with sync words, whose damaged stretch the parser passes over,
// so the result may be shorter; otherwise the damage is concealed as silence of its length and
// the result keeps the file's length.
const MadeSource kDamaged[] = {
    {"ima", "sox -n -r 22050 -c 2 -e ima-adpcm \"$OUT\" synth 1 sine 440", 22050, 0},
    {"gsm", "sox -n -r 8000 -c 1 -e gsm-full-rate \"$OUT\" synth 1 sine 440", 8000, 0},
    {"mp3", "ffmpeg -v error -f lavfi -i sine=f=440:r=44100:d=1 -ac 2 -c:a libmp3lame \"$OUT\"", 44100, -1},
    {"mp2", "ffmpeg -v error -f lavfi -i sine=f=440:r=48000:d=1 -c:a mp2 \"$OUT\"", 48000, -1},
    {"ac3", "ffmpeg -v error -f lavfi -i sine=f=440:r=48000:d=1 -c:a ac3 \"$OUT\"", 48000, -1},
    {"wma2", "ffmpeg -v error -f lavfi -i sine=f=440:r=44100:d=1 -c:a wmav2 \"$OUT\"", 44100, -1},
    {"g726", "ffmpeg -v error -f lavfi -i sine=f=440:r=8000:d=1 -c:a adpcm_g726 -b:a 32k \"$OUT\"", 8000, 0},
};

class DamagedSources : public DecodedSources, public ::testing::WithParamInterface<MadeSource> {};

TEST_P(DamagedSources, CompleteOrFailWithOneMessage) {
  const MadeSource& s = GetParam();
  const std::string source = File(std::string(s.name) + ".wav"), dest = File("out.wav");
  ASSERT_TRUE(Make(s.command, source));
  DamageMiddle(source);
  const long frames = ToPcm(source, dest);
  if (Completed()) {
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_GT(frames, 0);
    EXPECT_LE(frames, 2 * kOutRate);  // never more than the file holds, give or take its framing
    if (s.slack >= 0) {
      EXPECT_NEAR(frames, kOutRate, 3) << "the damaged stretch keeps its length";
    }
  } else {
    EXPECT_FALSE(OnlyMessage().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(MiddleThird, DamagedSources, ::testing::ValuesIn(kDamaged),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DecodedSources, AStreamThatCannotBeDecodedFailsNamingItsFormat) {
  const std::string source = File("noise.wav"), dest = File("out.wav");
  wavetest::Bytes noise(30000);
  std::uint32_t x = 99;
  for (auto& b : noise) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 28);  // no MPEG sync
  wavetest::WriteFile(source, wavetest::Riff(wavetest::Chunk("fmt ", wavetest::Fmt(0x0055, 2, 44100, 1, 0, true)) +
                                             wavetest::Chunk("data", noise)));
  EXPECT_EQ(ToPcm(source, dest), -1);
  const std::string message = OnlyMessage();
  EXPECT_NE(message.find("0x0055"), std::string::npos) << message;
  EXPECT_NE(message.find("MPEG Layer-3"), std::string::npos) << message;
  EXPECT_FALSE(hardening::FingerprintOf(dest).exists);
}

// The parser offers G.722 under APICOM's tag, which no decoder reads: the job's own check ends
// it with the message that names the tag, as without decoders.
TEST_F(DecodedSources, ASourceNoDecoderTakesStillNamesItsTag) {
  const std::string source = File("apicom.wav"), dest = File("out.wav");
  wavetest::WriteFile(source, wavetest::Riff(wavetest::Chunk("fmt ", wavetest::Fmt(0x0065, 1, 16000, 1, 4, true)) +
                                             wavetest::Chunk("data", wavetest::Zeros(8000, 0x55))));
  Encode(source, dest, Codec("MPEG Layer-3 (LAME)"), 0);
  const std::string message = OnlyMessage();
  EXPECT_EQ(message.rfind("The chosen codec cannot take this source. ", 0), 0u) << message;
  EXPECT_NE(message.find("0x0065"), std::string::npos) << message;
  EXPECT_FALSE(Completed());
}

}  // namespace
