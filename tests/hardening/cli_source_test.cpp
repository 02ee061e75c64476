// Sources that cannot be converted, and sources that change while the job reads them: each job
// ends in time with one message and exit status 1, leaves the source as it was and no
// destination behind. Malformed headers the parser reads anyway convert completely.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "cli_child.h"
#include "cli_run.h"
#include "codecs/codec_table.h"
#include "filters/wave_header_parser.h"
#include "hardening_files.h"
#include "process_runner.h"
#include "temp_dir.h"
#include "wav_builder.h"

namespace {

using hardening::FingerprintOf;

using wavetest::Bytes;
using wavetest::Chunk;
using wavetest::Fmt;
using wavetest::Riff;
using wavetest::Zeros;
using wavetest::operator+;

// The largest peak resident size of the children this process has waited for, in MiB: under
// ctest every test runs in a process of its own, so these are the test's own runs.
double PeakChildMiB() {
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kB
}
constexpr double kPeakLimitMiB = 128;

constexpr char kNotRegular[] = "The source is not a regular file (it is a pipe, a device or a socket).";
// What the demultiplexer says of a file that is not a WAV file and that it cannot read.
constexpr char kUnknown[] = "The source is neither a WAV file nor an audio file in a format that can be read.";
constexpr char kDamaged[] = "The source audio file is damaged or cut short: its header cannot be read.";

// ---- what the source is

struct SourceCase {
  const char* name;
  // Makes the source in the folder and returns its path; "" to skip (with the reason in *skip).
  std::function<std::string(const TempDir&, std::string* skip)> make;
  const char* message;
  int uid = -1;  // run the job as this user
};

void PrintTo(const SourceCase& c, std::ostream* os) { *os << c.name; }

const SourceCase kSourceCases[] = {
    {"Missing", [](const TempDir& f, std::string*) { return f.File("missing.wav"); },
     "The system cannot find the file specified."},
    {"Directory",
     [](const TempDir& f, std::string*) {
       ::mkdir(f.File("folder.wav").c_str(), 0755);
       return f.File("folder.wav");
     },
     "The source is a folder, not a file."},
    {"Fifo",
     [](const TempDir& f, std::string*) {
       ::mkfifo(f.File("pipe.wav").c_str(), 0644);
       return f.File("pipe.wav");
     },
     kNotRegular},
    {"CharacterDevice",
     [](const TempDir& f, std::string* skip) {
       if (::mknod(f.File("null.wav").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
         *skip = "mknod is not permitted here";
         return std::string();
       }
       return f.File("null.wav");
     },
     kNotRegular},
    {"DanglingLink",
     [](const TempDir& f, std::string*) {
       ::symlink("nowhere.wav", f.File("link.wav").c_str());
       return f.File("link.wav");
     },
     "The source is a symbolic link that points to nothing."},
    {"Empty",
     [](const TempDir& f, std::string*) {
       wavetest::WriteFile(f.File("empty.wav"), {});
       return f.File("empty.wav");
     },
     "The source file is empty."},
    {"Text",
     [](const TempDir& f, std::string*) {
       const std::string text = "Not audio: a few words in a file that is long enough to be looked at.\n";
       wavetest::WriteFile(f.File("notes.wav"), Bytes(text.begin(), text.end()));
       return f.File("notes.wav");
     },
     kUnknown},
    {"NoReadPermission",
     [](const TempDir& f, std::string* skip) {
       const std::string path = f.File("locked.wav");
       if (!hardening::MakeTone(path, 8000, 1, 16, 0.2)) *skip = "sox failed";
       ::chmod(path.c_str(), 0);
       ::chmod(f.path().c_str(), 0777);  // the unprivileged job must reach the file and the destination
       return path;
     },
     "Access is denied.", 65534},
};

class SourceFaults : public ::testing::TestWithParam<SourceCase> {};

TEST_P(SourceFaults, OneMessageNothingWrittenSourceKept) {
  const SourceCase& c = GetParam();
  TempDir folder;
  std::string skip;
  const std::string source = c.make(folder, &skip);
  if (!skip.empty()) GTEST_SKIP() << skip;
  if (c.uid >= 0 && ::geteuid() != 0) GTEST_SKIP() << "dropping to another user needs root";
  if (c.uid >= 0 && CliForOtherUsers().path().empty()) GTEST_SKIP() << CliForOtherUsers().reason();
  const hardening::Fingerprint before = FingerprintOf(source);
  const std::string dest = folder.File("out.wav");
  const ProcessResult r = RunCli(source, dest, "0", "0", c.uid);
  if (c.uid >= 0 && r.status == 126) {
    GTEST_SKIP() << "the child could not drop its privileges";
  }
  EXPECT_EQ(ExpectOneFailure(r), c.message);
  EXPECT_EQ(FingerprintOf(source), before);
  EXPECT_FALSE(FingerprintOf(dest).exists);
}

INSTANTIATE_TEST_SUITE_P(Cases, SourceFaults, ::testing::ValuesIn(kSourceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A source is what its bytes say, whatever its name: an MP3 file named .wav converts.
TEST(SourceByContent, Mp3NamedWavConverts) {
  TempDir folder;
  const std::string source = folder.File("song.wav"), dest = folder.File("out.wav");
  ASSERT_TRUE(RunTool("ffmpeg -v error -y -f lavfi -i sine=d=0.5 -f mp3 " + ShellQuote(source)));
  const hardening::Fingerprint before = FingerprintOf(source);
  const ProcessResult r = RunCli(source, dest);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(FingerprintOf(source), before);
  EXPECT_TRUE(FingerprintOf(dest).exists);
}

// ---- headers the WAVE parser refuses

Bytes Pcm8k() { return Chunk("fmt ", Fmt(1, 1, 8000, 2, 16)); }
Bytes Data(std::size_t n) { return Chunk("data", Bytes(n, 0x11)); }
Bytes Simple(const Bytes& fmt, std::size_t n) { return Riff(Chunk("fmt ", fmt) + Data(n)); }
Bytes ManyJunk(int n) {
  Bytes b;
  for (int i = 0; i < n; ++i) wavetest::Append(b, Chunk("JUNK", {}));
  return b;
}
Bytes Rf64WithoutDs64() {
  Bytes b = Riff(Pcm8k() + Data(40), -1, "RF64");
  return b;
}
Bytes ExtensibleUnknownGuid() {
  return Simple(Fmt(0xFFFE, 2, 48000, 4, 16, true, wavetest::ExtensibleExtra(16, 3, 0x1234, Bytes(12, 0x42))), 40);
}

struct HeaderCase {
  const char* name;
  Bytes (*make)();
  const char* message;
};

void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

const HeaderCase kRefused[] = {
    {"Rifx", [] { return Riff(Pcm8k() + Data(40), -1, "RIFX"); },
     "The file is a big-endian RIFX file, which is not supported."},
    {"LowerCaseRiff", [] { return Riff(Pcm8k() + Data(40), -1, "riff"); }, kUnknown},
    {"FormNotWave", [] { return Riff(Pcm8k() + Data(40), -1, "RIFF", "AVI "); }, kDamaged},
    {"Aiff", [] { return Riff(Chunk("COMM", Zeros(18)), -1, "FORM", "AIFF"); }, kDamaged},
    {"HeaderOnly", [] { return Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0}; }, kUnknown},
    {"NoFmt", [] { return Riff(Data(40)); }, "The WAV file has no 'fmt ' chunk."},
    {"NoData", [] { return Riff(Pcm8k()); }, "The WAV file has no 'data' chunk."},
    {"NoChunks", [] { return Riff({}); }, "The WAV file has no 'fmt ' chunk."},
    {"ChunkSizeUnknownBeforeFmt", [] { return Riff(Chunk("LIST", Zeros(8), 0xFFFFFFFF) + Pcm8k() + Data(40)); },
     "The WAV file has no 'fmt ' chunk."},
    {"FmtTooShort", [] { return Riff(Chunk("fmt ", Zeros(14)) + Data(40)); },
     "The WAV file's 'fmt ' chunk is too short to describe a format."},
    {"ZeroChannels", [] { return Simple(Fmt(1, 0, 8000, 2, 16), 40); },
     "The WAV file declares an invalid number of channels."},
    {"TooManyChannels", [] { return Simple(Fmt(1, 1025, 8000, 2050, 16), 2050); },
     "The WAV file declares an invalid number of channels."},
    {"ZeroRate", [] { return Simple(Fmt(1, 1, 0, 2, 16), 40); }, "The WAV file declares an invalid sample rate."},
    {"AbsurdRate", [] { return Simple(Fmt(1, 1, 768001, 2, 16), 40); }, "The WAV file declares an invalid sample rate."},
    // 16 KB of audio at these rates once took gigabytes to resample: refused at once.
    {"OneHertz", [] { return Simple(Fmt(1, 1, 1, 2, 16), 16000); },
     "The source declares a sample rate of 1 Hz; the lowest that can be converted is 1000 Hz."},
    {"TenHertz", [] { return Simple(Fmt(1, 1, 10, 2, 16), 16000); },
     "The source declares a sample rate of 10 Hz; the lowest that can be converted is 1000 Hz."},
    {"HundredHertz", [] { return Simple(Fmt(1, 2, 100, 4, 16), 16000); },
     "The source declares a sample rate of 100 Hz; the lowest that can be converted is 1000 Hz."},
    // The parser reads up to 1024 channels; the converter mixes down at most 63.
    {"SixtyFourChannels", [] { return Simple(Fmt(1, 64, 8000, 128, 16), 128 * 100); },
     "The source has 64 channels; at most 63 can be mixed down."},
    {"MaxChannels", [] { return Simple(Fmt(1, 1024, 8000, 2048, 16), 2048 * 10); },
     "The source has 1024 channels; at most 63 can be mixed down."},
    {"ZeroBits", [] { return Simple(Fmt(1, 1, 8000, 2, 0), 40); },
     "The WAV file declares an invalid number of bits per sample."},
    {"SixtyFiveBits", [] { return Simple(Fmt(1, 1, 8000, 9, 65), 18); },
     "The WAV file declares an invalid number of bits per sample."},
    {"Float16", [] { return Simple(Fmt(3, 1, 8000, 2, 16), 40); },
     "The WAV file declares an invalid number of bits per sample."},
    {"Pcm24In32", [] { return Simple(Fmt(1, 2, 48000, 8, 24), 80); },
     "The WAV file declares a block alignment that does not match its format."},
    {"UnknownTag", [] { return Simple(Fmt(0x1234, 2, 44100, 4, 16), 40); },
     "The WAV file has an unsupported format tag 0x1234."},
    {"ExtensibleCutShort", [] { return Simple(Fmt(0xFFFE, 2, 48000, 4, 16, true, Zeros(10), 22), 40); },
     "The WAV file's extensible format is missing its extension or has it cut short."},
    {"ExtensibleUnknownGuid", ExtensibleUnknownGuid,
     "The WAV file's extensible format names a sub-format that is not supported."},
    {"Rf64WithoutDs64", Rf64WithoutDs64, "The RF64 file has no valid 'ds64' chunk."},
    {"TooManyChunks", [] { return Riff(ManyJunk(static_cast<int>(kMaxWaveChunks) + 1) + Pcm8k() + Data(40)); },
     "The WAV file has too many chunks."},
};

class RefusedHeaders : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(RefusedHeaders, OneMessageNamesTheProblem) {
  TempDir folder;
  const std::string source = folder.File("bad.wav");
  wavetest::WriteFile(source, GetParam().make());
  const hardening::Fingerprint before = FingerprintOf(source);
  const std::string dest = folder.File("out.wav");
  EXPECT_EQ(ExpectOneFailure(RunCli(source, dest)), GetParam().message);
  EXPECT_EQ(FingerprintOf(source), before);
  EXPECT_FALSE(FingerprintOf(dest).exists);
  EXPECT_LT(PeakChildMiB(), kPeakLimitMiB);
}

// The lowest rate taken, up-sampled 48 times for the catalogue's highest rate, in no more memory
// than any other conversion: the converter works in blocks of a fixed size.
TEST(LowRates, TheLowestRateConvertsInBoundedMemory) {
  TempDir folder;
  const std::string source = folder.File("low.wav");
  wavetest::WriteFile(source, Simple(Fmt(1, 2, 1000, 4, 16), 4 * 4000));  // 4 s
  for (const char* codec : {"PCM", "IMA ADPCM"}) {
    SCOPED_TRACE(codec);
    const std::string dest = folder.File("out.wav");
    ExpectCompleted(
        RunCli(source, dest, codec, "Stereo - 48 kHz - " + std::string(codec[0] == 'P' ? "1536" : "385") + " kbps"));
    const std::string probe = hardening::ProbeStream(dest);
    EXPECT_EQ(probe.rfind(codec[0] == 'P' ? "pcm_s16le,48000," : "adpcm_ima_wav,48000,", 0), 0u) << probe;
  }
  EXPECT_LT(PeakChildMiB(), kPeakLimitMiB);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedHeaders, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- headers the parser reads anyway: the whole frames there are, converted completely

struct ReadCase {
  const char* name;
  Bytes (*make)();
  int frames;                     // 8 kHz mono 16-bit frames the parser finds
  const char* warning = nullptr;  // the one warning line on standard error, if any
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

// What ffprobe says of the converted file: no packets at all gives no duration.
std::string Probed(int frames) { return "pcm_u8,8000," + (frames == 0 ? std::string("N/A") : std::to_string(frames)); }

const ReadCase kRead[] = {
    {"DataTruncated", [] { return Riff(Pcm8k() + Chunk("data", Bytes(800, 0x11), 40000)); }, 400,
     "warning: the source ends after 0.1 s of the 2.5 s its header declares"},
    {"DataDeclaresMore", [] { return Riff(Pcm8k() + Chunk("data", Bytes(27200, 0x11), 600 * 16000)); }, 13600,
     "warning: the source ends after 1.7 s of the 600.0 s its header declares"},
    {"DataSizeUnknown", [] { return Riff(Pcm8k() + Chunk("data", Bytes(800, 0x11), 0xFFFFFFFF)); }, 400},
    {"DataSizeZeroWithAudio", [] { return Riff(Pcm8k() + Chunk("data", Bytes(800, 0x11), 0)); }, 400},
    {"RiffSizeZero", [] { return Riff(Pcm8k() + Data(800), 0); }, 400},
    {"RiffSizePastEnd", [] { return Riff(Pcm8k() + Data(800), 0x7FFFFFFF); }, 400},
    {"DataBeforeFmt", [] { return Riff(Data(800) + Pcm8k()); }, 400},
    {"OddChunkPadMissing", [] { return Riff(Chunk("LIST", Zeros(7), -1, false) + Pcm8k() + Data(800)); }, 400},
    {"ZeroChunkId", [] { return Riff(Chunk("\0\0\0\0", Zeros(4)) + Pcm8k() + Data(800)); }, 400},
    {"TrailingGarbage", [] { return Riff(Pcm8k() + Data(800)) + Bytes(333, 0x55); }, 400},
    {"PartialLastFrame", [] { return Riff(Pcm8k() + Chunk("data", Bytes(801, 0x11))); }, 400},
    {"NoFrames", [] { return Riff(Pcm8k() + Chunk("data", {})); }, 0},
};

class ReadHeaders : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadHeaders, CompleteWithEveryWholeFrame) {
  TempDir folder;
  const std::string source = folder.File("odd.wav");
  wavetest::WriteFile(source, GetParam().make());
  const hardening::Fingerprint before = FingerprintOf(source);
  const std::string dest = folder.File("out.wav");
  // PCM's first format is 8 kHz mono: the frames pass unchanged in number.
  const ProcessResult r = RunCli(source, dest, "PCM", "0");
  ExpectCompleted(r);
  // A source that ends before its header says is converted, with one warning; no other is.
  std::vector<std::string> warnings;
  std::istringstream lines(r.err);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("warning: ", 0) == 0) warnings.push_back(line);
  if (GetParam().warning != nullptr) {
    EXPECT_EQ(warnings, std::vector<std::string>{GetParam().warning}) << r.err;
  } else {
    EXPECT_TRUE(warnings.empty()) << r.err;
  }
  EXPECT_EQ(hardening::DishonestDestination(dest), "");
  EXPECT_EQ(hardening::ProbeStream(dest), Probed(GetParam().frames));
  EXPECT_EQ(FingerprintOf(source), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadHeaders, ::testing::ValuesIn(kRead),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- float sources with NaN and infinite samples, through every catalogue entry

class FloatSources : public ::testing::TestWithParam<int> {};

TEST_P(FloatSources, NanAndInfinitiesConvertThroughEveryCodec) {
  const CodecDescriptor& codec = CodecTable()[static_cast<std::size_t>(GetParam())];
  TempDir folder;
  for (int bits : {32, 64}) {
    SCOPED_TRACE(bits);
    const std::string source = folder.File("float.wav");
    hardening::MakeHostileFloatWav(source, bits);
    const std::string dest = folder.File("out.wav");
    ExpectCompleted(RunCli(source, dest, std::to_string(codec.index), "0"));
    // Decoded back: every sample finite, and the tone still there (a half-scale sine has an RMS
    // of 0.35, less what a low-rate codec takes).
    const hardening::DecodedLevel level = hardening::DecodeLevel(dest);
    ASSERT_GT(level.samples, 0u);
    EXPECT_TRUE(level.finite);
    EXPECT_LT(level.peak, 2.0);
    EXPECT_GT(level.rms, 0.1);
    EXPECT_LT(level.rms, 0.6);
  }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, FloatSources, ::testing::Range(0, static_cast<int>(CodecTable().size())),
                         [](const auto& info) { return "Codec" + std::to_string(info.param); });

// ---- names: the path is bytes

class SourceNames : public ::testing::TestWithParam<const char*> {};

TEST_P(SourceNames, AnyBytesNameASource) {
  TempDir folder;
  const std::string name = GetParam();
  const std::string source = folder.File(name + ".wav");
  ASSERT_TRUE(hardening::MakeTone(folder.File("tone.wav"), 8000, 1, 16, 0.25));
  ASSERT_EQ(::rename(folder.File("tone.wav").c_str(), source.c_str()), 0);
  const hardening::Fingerprint before = FingerprintOf(source);
  const std::string dest = folder.File("out " + name + ".wav");
  ExpectCompleted(RunCli(source, dest, "PCM", "0"));
  EXPECT_EQ(hardening::ProbeStream(dest), "pcm_u8,8000,2000");
  EXPECT_EQ(FingerprintOf(source), before);
}

INSTANTIATE_TEST_SUITE_P(Names, SourceNames,
                         ::testing::Values("with spaces", "quotes ' and \"", "new\nline", "accent\xc3\xa9 \xc3\xa0",
                                           "not utf-8 \xff\xfe\x80", "$HOME `x` *?[a]"));

// ---- the source changes while the job reads it

// Runs the job, and calls act once the job has opened its new file (the graph runs).
ProcessResult RunWhileActing(const std::string& source, const std::string& dest, const std::string& codec,
                             const std::function<void()>& act) {
  CliChild job({SONAFEX_CLI, source, dest, "--codec", codec, "--format", "0"});
  if (job.WaitForNewFile(dest.substr(0, dest.rfind('/')))) act();
  return job.Wait(kJobSeconds);
}

TEST(SourceChanges, TruncatedWhileRunningFailsWithOneMessage) {
  TempDir folder;
  const std::string source = folder.File("long.wav");
  // 1 GiB of silence, sparse: hours of audio, long enough to be cut while it runs.
  ASSERT_TRUE(hardening::MakeSparseWav(source, 44100, 2, 16, 1ull << 30, false));
  const std::string dest = folder.File("out.wav");
  bool acted = false;
  const ProcessResult r =
      RunWhileActing(source, dest, "GSM 6.10", [&] { acted = ::truncate(source.c_str(), 1 << 20) == 0; });
  ASSERT_TRUE(acted) << "the job ended before the source could be cut";
  EXPECT_EQ(ExpectOneFailure(r), "The source file could not be read: an input/output error occurred.");
  EXPECT_EQ(hardening::DishonestDestination(dest), "");
}

TEST(SourceChanges, RemovedWhileRunningStillConvertsWhatWasOpened) {
  TempDir folder;
  const std::string source = folder.File("long.wav");
  constexpr std::uint64_t kBytes = 32ull << 20;
  ASSERT_TRUE(hardening::MakeSparseWav(source, 44100, 2, 16, kBytes, false));
  const std::string dest = folder.File("out.wav");
  bool acted = false;
  const ProcessResult r = RunWhileActing(source, dest, "PCM", [&] { acted = ::unlink(source.c_str()) == 0; });
  ASSERT_TRUE(acted);
  // The open file stays readable until it is closed: the job has all of it.
  ExpectCompleted(r);
  EXPECT_EQ(hardening::DishonestDestination(dest), "");
  // Resampled to 8 kHz: the frame count within the resampler's few frames of delay.
  const std::string probe = hardening::ProbeStream(dest);
  ASSERT_EQ(probe.rfind("pcm_u8,8000,", 0), 0u) << probe;
  const long frames = std::stol(probe.substr(12));
  EXPECT_NEAR(frames, static_cast<long>(kBytes / 4 * 8000 / 44100), 8);
}

}  // namespace
