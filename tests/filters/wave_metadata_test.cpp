// The metadata chunks of a WAVE file: read wherever they stand, bounded by their sizes and by
// the overall limit, a malformed one dropped without touching the rest; and written for an
// output at another rate, positions rescaled and the coding history one line longer.
#include <gtest/gtest.h>

#include "com/le_bytes.h"
#include "filters/metadata_chunks.h"
#include "demux/tag_metadata.h"
#include "filters/wave_header_parser.h"
#include "filters/wave_metadata_reader.h"
#include "wav_builder.h"

namespace {

using namespace wavetest;

Bytes Text(const std::string& s) {
  Bytes b(s.begin(), s.end());
  b.push_back(0);
  return b;
}

Bytes Info(const Bytes& entries) {
  Bytes b;
  Id(b, "INFO");
  return Chunk("LIST", b + entries);
}

Bytes BextPayload(std::uint64_t timeReference, const std::string& history, std::size_t fixed = 602) {
  Bytes b(fixed, 0);
  if (fixed >= 346) le::Write64(&b[338], timeReference);
  b.insert(b.end(), history.begin(), history.end());
  return b;
}

Bytes Cue(std::uint32_t count, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& points) {
  Bytes c;
  U32(c, count);
  for (const auto& [id, frame] : points) {
    U32(c, id);
    U32(c, frame);
    Id(c, "data");
    U32(c, 0);
    U32(c, 0);
    U32(c, frame);
  }
  return Chunk("cue ", c);
}

const Bytes kFmt = Chunk("fmt ", Fmt(1, 1, 44100, 2, 16));
const Bytes kData = Chunk("data", Zeros(400));

struct ReadCase {
  const char* name;
  Bytes file;
  std::vector<std::pair<std::string, std::string>> info;
  std::size_t bext;  // payload bytes kept, 0 for none
  std::vector<std::uint32_t> cueFrames;
  std::string ixml;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

const ReadCase kReads[] = {
    {"NoMetadata", Riff(kFmt + kData), {}, 0, {}, ""},
    {"InfoBeforeData",
     Riff(kFmt + Info(Chunk("INAM", Text("Title")) + Chunk("IART", Text("Artist"))) + kData),
     {{"INAM", "Title"}, {"IART", "Artist"}},
     0,
     {},
     ""},
    {"InfoAfterData", Riff(kFmt + kData + Info(Chunk("INAM", Text("Late")))), {{"INAM", "Late"}}, 0, {}, ""},
    {"IsftIsNotKept",
     Riff(kFmt + Info(Chunk("ISFT", Text("Other program")) + Chunk("ICMT", Text("c"))) + kData),
     {{"ICMT", "c"}},
     0,
     {},
     ""},
    {"InfoEntryPastItsList",
     Riff(kFmt + Info(Chunk("INAM", Text("Kept")) + Chunk("IART", Text("x"), 999)) + kData),
     {{"INAM", "Kept"}},
     0,
     {},
     ""},
    {"Bext", Riff(kFmt + Chunk("bext", BextPayload(44100, "A=PCM\r\n")) + kData), {}, 609, {}, ""},
    {"BextTooShort", Riff(kFmt + Chunk("bext", BextPayload(44100, "", 300)) + kData), {}, 0, {}, ""},
    {"CueCountBoundedByTheChunk", Riff(kFmt + Cue(1000000, {{1, 10}, {2, 20}}) + kData), {}, 0, {10, 20}, ""},
    {"IxmlAfterData", Riff(kFmt + kData + Chunk("iXML", Bytes{'<', 'x', '/', '>'})), {}, 0, {}, "<x/>"},
    // A chunk that claims more than the file holds ends the walk; what came before stays.
    {"ChunkPastTheEnd",
     Riff(kFmt + Info(Chunk("INAM", Text("T"))) + kData + Chunk("iXML", Bytes{'<'}, 100000)),
     {{"INAM", "T"}},
     0,
     {},
     ""},
    // Bytes that are no chunk after the data: the walk stops there.
    {"GarbageAfterData", Riff(kFmt + kData + Zeros(16, 0x01) + Chunk("iXML", Bytes{'<', '/', '>'})), {}, 0, {}, ""},
    // The data chunk's size is a placeholder: nothing after it can be found, and nothing breaks.
    {"PlaceholderDataSize",
     Riff(kFmt + Info(Chunk("INAM", Text("T"))) + Chunk("data", Zeros(400), 0xFFFFFFFF)),
     {{"INAM", "T"}},
     0,
     {},
     ""},
};

class WaveMetadataRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(WaveMetadataRead, ReadsWhatTheChunksHoldAndNothingMore) {
  const ReadCase& c = GetParam();
  CMemoryByteSource src(c.file.data(), c.file.size());
  WaveStreamInfo info;
  ASSERT_EQ(ParseWaveHeader(src, &info), S_OK);
  EXPECT_EQ(info.dataLength, 400u);  // the audio, whatever the metadata
  StreamMetadata meta;
  ASSERT_EQ(ReadWaveMetadata(src, info, &meta), S_OK);
  EXPECT_EQ(meta.sampleRate, 44100u);
  ASSERT_EQ(meta.info.size(), c.info.size());
  for (std::size_t i = 0; i < c.info.size(); ++i) {
    const std::uint32_t id = meta.info[i].first;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&id), 4), c.info[i].first);
    EXPECT_EQ(meta.info[i].second, c.info[i].second);
  }
  EXPECT_EQ(meta.bext.size(), c.bext);
  ASSERT_EQ(meta.cues.size(), c.cueFrames.size());
  for (std::size_t i = 0; i < c.cueFrames.size(); ++i) EXPECT_EQ(meta.cues[i].frame, c.cueFrames[i]);
  EXPECT_EQ(std::string(meta.ixml.begin(), meta.ixml.end()), c.ixml);
}

INSTANTIATE_TEST_SUITE_P(Cases, WaveMetadataRead, ::testing::ValuesIn(kReads),
                         [](const auto& param) { return std::string(param.param.name); });

// Past the overall bound, a chunk is dropped; the ones that fit are kept.
TEST(WaveMetadata, ChunksPastSixteenMegabytesAreDropped) {
  const Bytes big(kMaxStreamMetadataBytes - 100, 'x');
  const Bytes file =
      Riff(kFmt + Chunk("iXML", big) + Chunk("id3 ", Bytes(200, 'y')) + Info(Chunk("INAM", Text("T"))) + kData);
  CMemoryByteSource src(file.data(), file.size());
  WaveStreamInfo info;
  ASSERT_EQ(ParseWaveHeader(src, &info), S_OK);
  StreamMetadata meta;
  ASSERT_EQ(ReadWaveMetadata(src, info, &meta), S_OK);
  EXPECT_EQ(meta.ixml.size(), big.size());
  EXPECT_TRUE(meta.id3.empty());
  ASSERT_EQ(meta.info.size(), 1u);  // small enough for what is left
}

TEST(WaveMetadata, Rf64MetadataAfterTheDataIsFound) {
  Bytes ds64;
  U64(ds64, 0);
  U64(ds64, 400);
  U64(ds64, 200);
  U32(ds64, 0);
  const Bytes file =
      Riff(Chunk("ds64", ds64) + kFmt + Chunk("data", Zeros(400), 0xFFFFFFFF) + Info(Chunk("INAM", Text("Big"))),
           0xFFFFFFFF, "RF64");
  CMemoryByteSource src(file.data(), file.size());
  WaveStreamInfo info;
  ASSERT_EQ(ParseWaveHeader(src, &info), S_OK);
  StreamMetadata meta;
  ASSERT_EQ(ReadWaveMetadata(src, info, &meta), S_OK);
  ASSERT_EQ(meta.info.size(), 1u);
  EXPECT_EQ(meta.info[0].second, "Big");
}

// Written for 8 kHz from 44.1 kHz: every position scales, and the chunks read back.
TEST(WaveMetadata, WrittenChunksRescalePositionsAndReadBack) {
  StreamMetadata meta;
  meta.sampleRate = 44100;
  meta.info = {{le::FourCC("INAM"), "Title"}};
  meta.bext = BextPayload(441000, "A=PCM,F=44100,W=16,M=mono,T=rec");  // no CR LF at its end
  meta.cues = {{1, 44100}, {7, 22050}};
  Bytes adtl;
  Bytes ltxt;
  U32(ltxt, 7);
  U32(ltxt, 4410);  // 0.1 s
  Id(ltxt, "rgn ");
  Append(adtl, Chunk("ltxt", ltxt + Zeros(8)));
  meta.adtl = adtl;
  meta.ixml = {'<', 'a', '/', '>'};
  const Bytes format = Fmt(1, 1, 8000, 2, 16, true);
  const Bytes chunks = MetadataChunks(meta, format.data(), format.size(), "sonafex 9.9");
  ASSERT_EQ(chunks.size() % 2, 0u);

  const Bytes file = Riff(Chunk("fmt ", Fmt(1, 1, 8000, 2, 16)) + chunks + Chunk("data", Zeros(400)));
  CMemoryByteSource src(file.data(), file.size());
  WaveStreamInfo info;
  ASSERT_EQ(ParseWaveHeader(src, &info), S_OK);
  StreamMetadata back;
  ASSERT_EQ(ReadWaveMetadata(src, info, &back), S_OK);
  ASSERT_EQ(back.info.size(), 1u);  // ISFT (ours) is not handed on
  EXPECT_EQ(back.info[0].second, "Title");
  ASSERT_EQ(back.cues.size(), 2u);
  EXPECT_EQ(back.cues[0].frame, 8000u);
  EXPECT_EQ(back.cues[1].id, 7u);
  EXPECT_EQ(back.cues[1].frame, 4000u);
  ASSERT_GE(back.bext.size(), 602u);
  EXPECT_EQ(le::Read64(&back.bext[338]), 80000u);
  const std::string history(back.bext.begin() + 602, back.bext.end());
  EXPECT_EQ(history, "A=PCM,F=44100,W=16,M=mono,T=rec\r\nA=PCM,F=8000,W=16,M=mono,T=sonafex 9.9\r\n");
  ASSERT_GE(back.adtl.size(), 16u);
  EXPECT_EQ(le::Read32(&back.adtl[12]), 800u);  // the region's length, 0.1 s at 8 kHz
  EXPECT_EQ(back.ixml, meta.ixml);
  // ISFT names the program in the written INFO list.
  const std::string all(chunks.begin(), chunks.end());
  EXPECT_NE(all.find(std::string("ISFT") + '\x0c' + std::string(3, '\0') + "sonafex 9.9"), std::string::npos);
}

TEST(WaveMetadata, NoMetadataWritesNothing) {
  const Bytes format = Fmt(1, 1, 8000, 2, 16, true);
  EXPECT_TRUE(MetadataChunks(StreamMetadata{}, format.data(), format.size(), "sonafex").empty());
}

TEST(WaveMetadata, CodingHistoryLinesFollowTheEbuForm) {
  const Bytes mp3 = Fmt(0x55, 2, 44100, 1, 0, true, Zeros(12));
  Bytes m = mp3;
  le::Write32(&m[8], 16000);  // 128 kb/s
  EXPECT_EQ(CodingHistoryLine(m.data(), m.size(), "sonafex 1"), "A=MPEG1L3,F=44100,B=128,M=stereo,T=sonafex 1\r\n");
  const Bytes pcm = Fmt(1, 1, 22050, 1, 8);
  EXPECT_EQ(CodingHistoryLine(pcm.data(), pcm.size(), "s"), "A=PCM,F=22050,W=8,M=mono,T=s\r\n");
}

// Tags as libavformat names them for FLAC and Ogg (Vorbis comments), MP3 (ID3) and MP4 files.
TEST(WaveMetadata, OtherFilesTagsMapToInfoIds) {
  const StreamMetadata meta = MetadataFromTags({{"TITLE", "Song"},
                                                {"artist", "Band"},
                                                {"album", "Record"},
                                                {"DATE", "2021"},
                                                {"genre", "Jazz"},
                                                {"DESCRIPTION", "notes"},
                                                {"TRACKNUMBER", "3"},
                                                {"title", "a second title"},
                                                {"encoder", "Lavf"},
                                                {"comment", "not the first comment"}},
                                               48000);
  EXPECT_EQ(meta.sampleRate, 48000u);
  const std::vector<std::pair<std::uint32_t, std::string>> expected = {
      {le::FourCC("INAM"), "Song"}, {le::FourCC("IART"), "Band"}, {le::FourCC("IPRD"), "Record"},
      {le::FourCC("ICRD"), "2021"}, {le::FourCC("IGNR"), "Jazz"}, {le::FourCC("ICMT"), "notes"},
      {le::FourCC("ITRK"), "3"},
  };
  EXPECT_EQ(meta.info, expected);
  EXPECT_TRUE(MetadataFromTags({{"encoder", "x"}}, 44100).Empty());
}

}  // namespace
