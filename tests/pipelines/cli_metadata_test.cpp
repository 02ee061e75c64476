// The source's metadata carried into the destination: tags (LIST/INFO), the broadcast chunk
// ('bext'), cue points with their labels, iXML, written by ffmpeg, by sox plus chunks of our
// own, and by a WAV builder, and the tags of FLAC, MP3 and Ogg files, converted by sonafex-cli
// to PCM and to MP3 at another rate.
// ffprobe reads the same tags from the output, the time reference and the cue points land on
// the same instants, and a malformed INFO chunk costs nothing of the audio.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include "cli_catalog.h"
#include "process_runner.h"
#include "riff_chunks.h"
#include "temp_dir.h"
#include "wav_builder.h"

namespace {

using wavetest::Bytes;
using wavetest::Chunk;
using wavetest::operator+;

constexpr std::uint32_t kOutRate = 8000;  // both outputs: another rate than every source's

struct Output {
  const char* name;
  const char* codec;
  const char* format;
};
void PrintTo(const Output& o, std::ostream* os) { *os << o.name; }

const Output kOutputs[] = {
    {"Pcm", "PCM", "Mono - 8 kHz - 128 kbps"},
    {"Mp3", "MPEG Layer-3 (LAME)", "Mono - 8 kHz - 16 kbps"},
};

Bytes Text(const std::string& s) {
  Bytes b(s.begin(), s.end());
  b.push_back(0);
  return b;
}

Bytes InfoList(const std::vector<std::pair<const char*, std::string>>& tags) {
  Bytes list;
  wavetest::Id(list, "INFO");
  for (const auto& [id, text] : tags) wavetest::Append(list, Chunk(id, Text(text)));
  return Chunk("LIST", list);
}

// A 'bext' payload: description, originator, its reference, date and time (left empty: ffprobe
// would read the date from there instead of ICRD), time reference, version, then zeros up to the
// coding history.
Bytes Bext(const std::string& originator, std::uint64_t timeReference, const std::string& history) {
  Bytes b(602, 0);
  std::copy(originator.begin(), originator.end(), b.begin() + 256);
  for (int i = 0; i < 8; ++i) b[338 + i] = static_cast<std::uint8_t>(timeReference >> (8 * i));
  b[346] = 1;  // version 1
  b.insert(b.end(), history.begin(), history.end());
  return b;
}

Bytes CueChunk(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& points) {
  Bytes c;
  wavetest::U32(c, static_cast<std::uint32_t>(points.size()));
  for (const auto& [id, frame] : points) {
    wavetest::U32(c, id);
    wavetest::U32(c, frame);
    wavetest::Id(c, "data");
    wavetest::U32(c, 0);
    wavetest::U32(c, 0);
    wavetest::U32(c, frame);
  }
  return Chunk("cue ", c);
}

// The labels of cue points, and for some a region of that many samples ('ltxt').
Bytes Labels(const std::vector<std::pair<std::uint32_t, std::string>>& labels,
             const std::vector<std::pair<std::uint32_t, std::uint32_t>>& regions = {}) {
  Bytes list;
  wavetest::Id(list, "adtl");
  for (const auto& [id, text] : labels) {
    Bytes l;
    wavetest::U32(l, id);
    wavetest::Append(l, Text(text));
    wavetest::Append(list, Chunk("labl", l));
  }
  for (const auto& [id, length] : regions) {
    Bytes l;
    wavetest::U32(l, id);
    wavetest::U32(l, length);
    wavetest::Id(l, "rgn ");
    wavetest::Append(l, Bytes(8, 0));  // country, language, dialect, code page
    wavetest::Append(list, Chunk("ltxt", l));
  }
  return Chunk("LIST", list);
}

// One second of a 16-bit mono tone.
Bytes ToneData(std::uint32_t rate) {
  Bytes d;
  for (std::uint32_t i = 0; i < rate; ++i)
    wavetest::U16(
        d, static_cast<std::uint16_t>(static_cast<std::int16_t>(8000 * std::sin(2 * 3.14159265 * 440 * i / rate))));
  return d;
}

// The chunks of a RIFF file's top level, by id (the first of each).
std::map<std::string, Bytes> ChunksOf(const Bytes& file) {
  std::map<std::string, Bytes> chunks;
  for (const RiffChunk& c : RiffChunks(file)) {
    if (c.size != c.statedSize) break;  // a chunk past the end: the file is cut
    const auto begin = file.begin() + static_cast<std::ptrdiff_t>(c.offset);
    const Bytes payload(begin, begin + static_cast<std::ptrdiff_t>(c.size));
    const std::string key =
        c.id == "LIST" && payload.size() >= 4 ? "LIST/" + std::string(payload.begin(), payload.begin() + 4) : c.id;
    chunks.emplace(key, payload);
  }
  return chunks;
}

std::uint32_t Le32(const Bytes& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}

std::map<std::string, std::string> ProbeTags(const std::string& path) {
  const ProcessResult r =
      RunProcess({"ffprobe", "-v", "error", "-show_entries", "format_tags", "-of", "default=nw=1", path});
  std::map<std::string, std::string> tags;
  std::istringstream in(r.out);
  std::string line, last;
  while (std::getline(in, line)) {
    if (line.rfind("TAG:", 0) == 0) {
      const auto eq = line.find('=');
      last = line.substr(4, eq - 4);
      tags[last] = line.substr(eq + 1);
    } else if (!last.empty()) {
      tags[last] += "\n" + line;  // a value of several lines (the coding history)
    }
  }
  return tags;
}

long DecodedFrames(const std::string& path, const std::string& raw) {
  if (RunProcess({"ffmpeg", "-v", "error", "-y", "-i", path, "-f", "s16le", "-ac", "1", raw}).status != 0) return -1;
  return static_cast<long>(std::filesystem::file_size(raw) / 2);
}

struct Source {
  const char* name;
  // Writes the source into the folder; returns its path.
  std::function<std::string(const TempDir&)> make;
  std::uint32_t rate;
  std::map<std::string, std::string> tags;                    // what ffprobe reads, time_reference at the source's rate
  std::vector<std::pair<std::uint32_t, std::uint32_t>> cues;  // id, frame at the source's rate
  std::string ixml;
};

void PrintTo(const Source& s, std::ostream* os) { *os << s.name; }

const std::map<std::string, std::string> kTags = {
    {"title", "Night Train"}, {"artist", "The Sleepers"}, {"album", "Timetables"},
    {"date", "2024"},         {"comment", "take 3"},      {"encoded_by", "Radio Test"},
};

std::vector<Source> Sources() {
  std::vector<Source> v;
  v.push_back({"Ffmpeg",
               [](const TempDir& d) {
                 const std::string path = d.File("ffmpeg.wav");
                 RunTool(
                     "ffmpeg -v error -f lavfi -i sine=f=440:sample_rate=44100:duration=1 -ac 2 "
                     "-metadata title='Night Train' -metadata artist='The Sleepers' "
                     "-metadata album=Timetables -metadata date=2024 -metadata comment='take 3' "
                     "-metadata originator='Radio Test' -metadata time_reference=441000 "
                     "-write_bext 1 -y " +
                     ShellQuote(path));
                 return path;
               },
               44100,
               kTags,
               {},
               ""});
  v.back().tags["time_reference"] = "441000";
  // sox writes no tags; the chunks go in front of its data chunk.
  v.push_back({"SoxPlusChunks",
               [](const TempDir& d) {
                 const std::string plain = d.File("sox-plain.wav"), path = d.File("sox.wav");
                 RunTool("sox -n -r 48000 -b 24 -c 2 " + ShellQuote(plain) + " synth 1 sine 440");
                 Bytes file = wavetest::ReadFile(plain);
                 const auto data = std::search(file.begin(), file.end(), std::begin("data"), std::end("data") - 1);
                 const Bytes extra = InfoList({{"INAM", "Night Train"},
                                               {"IART", "The Sleepers"},
                                               {"IPRD", "Timetables"},
                                               {"ICRD", "2024"},
                                               {"ICMT", "take 3"}}) +
                                     Chunk("bext", Bext("Radio Test", 96000, "A=PCM,F=48000,W=24,M=stereo,T=sox\r\n"));
                 file.insert(data, extra.begin(), extra.end());
                 const std::uint32_t riff = static_cast<std::uint32_t>(file.size() - 8);
                 for (int i = 0; i < 4; ++i) file[4 + i] = static_cast<std::uint8_t>(riff >> (8 * i));
                 wavetest::WriteFile(path, file);
                 return path;
               },
               48000,
               kTags,
               {},
               ""});
  v.back().tags["time_reference"] = "96000";
  // Cue points and their labels, and iXML after the audio, where many recorders put them.
  v.push_back({"BuilderWithCuesAndIxml",
               [](const TempDir& d) {
                 const std::string path = d.File("builder.wav");
                 const Bytes file = wavetest::Riff(
                     Chunk("fmt ", wavetest::Fmt(1, 1, 22050, 2, 16)) +
                     InfoList({{"INAM", "Night Train"},
                               {"IART", "The Sleepers"},
                               {"IPRD", "Timetables"},
                               {"ICRD", "2024"},
                               {"ICMT", "take 3"},
                               {"ISFT", "a recorder"}}) +
                     Chunk("bext", Bext("Radio Test", 22050 * 3600, "")) + CueChunk({{1, 5512}, {2, 16537}}) +
                     Labels({{1, "verse"}, {2, "chorus"}}) + Chunk("data", ToneData(22050)) +
                     Chunk("iXML", Bytes{'<', 'B', 'W', 'F', 'X', 'M', 'L', '/', '>'}));
                 wavetest::WriteFile(path, file);
                 return path;
               },
               22050,
               kTags,
               {{1, 5512}, {2, 16537}},
               "<BWFXML/>"});
  v.back().tags["time_reference"] = std::to_string(22050 * 3600);
  // Cue points and a region past the end of the one second of audio: in the output they end at
  // its end (a point at 2^31 was written as it came).
  v.push_back({"CuesPastTheEnd",
               [](const TempDir& d) {
                 const std::string path = d.File("past.wav");
                 const Bytes file = wavetest::Riff(Chunk("fmt ", wavetest::Fmt(1, 1, 22050, 2, 16)) +
                                                   CueChunk({{1, 5512}, {2, 1u << 31}, {3, 22050 * 5}}) +
                                                   Labels({{1, "verse"}, {2, "chorus"}}, {{1, 22050 * 10}, {3, 100}}) +
                                                   Chunk("data", ToneData(22050)));
                 wavetest::WriteFile(path, file);
                 return path;
               },
               22050,
               {},
               {{1, 5512}, {2, 1u << 31}, {3, 22050 * 5}},
               ""});
  // The second INFO entry claims more bytes than the LIST holds: the first is kept, and the
  // rest of the file (the audio) is read as if nothing were wrong.
  v.push_back({"MalformedInfo",
               [](const TempDir& d) {
                 const std::string path = d.File("malformed.wav");
                 Bytes list;
                 wavetest::Id(list, "INFO");
                 wavetest::Append(list, Chunk("INAM", Text("Night Train")));
                 wavetest::Append(list, Chunk("IART", Text("x"), 5000));
                 const Bytes file = wavetest::Riff(Chunk("fmt ", wavetest::Fmt(1, 1, 22050, 2, 16)) +
                                                   Chunk("LIST", list) + Chunk("data", ToneData(22050)));
                 wavetest::WriteFile(path, file);
                 return path;
               },
               22050,
               {{"title", "Night Train"}},
               {},
               ""});
  // Files that are not WAV: their Vorbis comments (FLAC, Ogg) and ID3 tags (MP3) become INFO.
  for (const char* ext : {"flac", "mp3", "ogg"}) {
    v.push_back({ext == std::string("flac")  ? "Flac"
                 : ext == std::string("mp3") ? "Mp3File"
                                             : "Ogg",
                 [ext](const TempDir& d) {
                   const std::string path = d.File(std::string("tagged.") + ext);
                   RunTool(
                       "ffmpeg -v error -f lavfi -i sine=f=440:sample_rate=44100:duration=1 "
                       "-metadata title='Night Train' -metadata artist='The Sleepers' -metadata album=Timetables "
                       "-metadata date=2024 -metadata comment='take 3' -metadata genre=Jazz -metadata track=3 -y " +
                       ShellQuote(path));
                   return path;
                 },
                 44100,
                 {{"title", "Night Train"},
                  {"artist", "The Sleepers"},
                  {"album", "Timetables"},
                  {"date", "2024"},
                  {"comment", "take 3"},
                  {"genre", "Jazz"},
                  {"track", "3"}},
                 {},
                 ""});
  }
  return v;
}

class CliMetadata : public ::testing::TestWithParam<std::tuple<Source, Output>> {};

TEST_P(CliMetadata, TagsBroadcastDataAndCuesArriveInTheOutput) {
  const auto& [source, output] = GetParam();
  TempDir dir;
  const std::string in = source.make(dir), out = dir.File("out.wav");
  const ProcessResult run =
      RunProcess({CliPath(), in, out, "--codec", output.codec, "--format", output.format}, {.seconds = 60});
  ASSERT_EQ(run.status, 0) << run.err;

  // The audio: as long as the source (within the MP3 encoder's priming and last frames).
  const long frames = DecodedFrames(out, dir.File("out.raw"));
  EXPECT_GE(frames, static_cast<long>(kOutRate) - 1);
  EXPECT_LE(frames, static_cast<long>(kOutRate) + 1105 + 2 * 576);

  const Bytes file = wavetest::ReadFile(out);
  ASSERT_GE(file.size(), 16u);
  EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 16), "WAVEfmt ");
  const auto chunks = ChunksOf(file);
  // Everything stands before the audio.
  ASSERT_TRUE(chunks.count("data"));

  std::map<std::string, std::string> tags = ProbeTags(out);
  for (const auto& [key, value] : source.tags) {
    if (key == "time_reference") {
      const unsigned long long rescaled = std::stoull(value) * kOutRate / source.rate;
      EXPECT_EQ(tags[key], std::to_string(rescaled)) << key;
    } else {
      EXPECT_EQ(tags[key], value) << key;
    }
  }
  EXPECT_EQ(tags["encoder"].rfind("sonafex ", 0), 0u) << tags["encoder"];  // ISFT names us
  if (source.tags.count("time_reference")) {
    // The coding history's last line is this conversion's.
    const std::string& history = tags["coding_history"];
    EXPECT_NE(history.find(std::string(output.codec) == "PCM" ? "A=PCM,F=8000,W=16,M=mono,T=sonafex "
                                                              : "A=MPEG2.5L3,F=8000,B=16,M=mono,T=sonafex "),
              std::string::npos)
        << history;
  }

  if (!source.cues.empty()) {
    ASSERT_TRUE(chunks.count("cue ")) << "no cue chunk";
    const Bytes& cue = chunks.at("cue ");
    ASSERT_EQ(Le32(cue, 0), source.cues.size());
    // The output's length in samples: 'fact', or the PCM data in blocks. A point past it stands
    // at its end.
    ASSERT_TRUE(chunks.count("fmt "));
    const std::uint32_t blockAlign = chunks.at("fmt ")[12] | (chunks.at("fmt ")[13] << 8);
    const std::uint64_t outFrames = chunks.count("fact")
                                        ? Le32(chunks.at("fact"), 0)
                                        : chunks.at("data").size() / std::max<std::uint32_t>(blockAlign, 1);
    std::map<std::uint32_t, std::uint32_t> positions;
    for (std::size_t i = 0; i < source.cues.size(); ++i) {
      EXPECT_EQ(Le32(cue, 4 + 24 * i), source.cues[i].first);
      positions[Le32(cue, 4 + 24 * i)] = Le32(cue, 4 + 24 * i + 20);
      const double at = double(Le32(cue, 4 + 24 * i + 20)) / kOutRate;
      const double expected = std::min(double(source.cues[i].second) / source.rate, double(outFrames) / kOutRate);
      EXPECT_NEAR(at, expected, 1.0 / kOutRate) << "cue " << i;
      EXPECT_EQ(Le32(cue, 4 + 24 * i + 4), Le32(cue, 4 + 24 * i + 20)) << "cue " << i;  // dwPosition
    }
    ASSERT_TRUE(chunks.count("LIST/adtl"));
    const Bytes& adtl = chunks.at("LIST/adtl");
    EXPECT_NE(std::search(adtl.begin(), adtl.end(), std::begin("chorus"), std::end("chorus")), adtl.end());
    // Every region ends within the output.
    for (std::size_t at = 4; at + 8 <= adtl.size(); at += 8 + Le32(adtl, at + 4) + (Le32(adtl, at + 4) & 1)) {
      if (std::string(adtl.begin() + static_cast<std::ptrdiff_t>(at),
                      adtl.begin() + static_cast<std::ptrdiff_t>(at + 4)) != "ltxt")
        continue;
      EXPECT_LE(positions[Le32(adtl, at + 8)] + std::uint64_t{Le32(adtl, at + 12)}, outFrames);
    }
  }
  if (!source.ixml.empty()) {
    ASSERT_TRUE(chunks.count("iXML"));
    EXPECT_EQ(std::string(chunks.at("iXML").begin(), chunks.at("iXML").end()), source.ixml);
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, CliMetadata,
                         ::testing::Combine(::testing::ValuesIn(Sources()), ::testing::ValuesIn(kOutputs)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

// A source without metadata gets none: no LIST, no 'bext', nothing between 'fmt ' and 'data'.
TEST(CliMetadataNone, PlainSourceGetsNoMetadataChunks) {
  TempDir dir;
  const std::string in = dir.File("plain.wav"), out = dir.File("out.wav");
  ASSERT_TRUE(RunTool("sox -n -r 8000 -b 16 -c 1 " + ShellQuote(in) + " synth 0.5 sine 440"));
  ASSERT_EQ(
      RunProcess({CliPath(), in, out, "--codec", "PCM", "--format", "Mono - 8 kHz - 128 kbps"}, {.seconds = 60}).status,
      0);
  const auto chunks = ChunksOf(wavetest::ReadFile(out));
  EXPECT_EQ(chunks.size(), 2u);  // 'fmt ' and 'data'
  EXPECT_TRUE(chunks.count("fmt ") && chunks.count("data"));
}

}  // namespace
