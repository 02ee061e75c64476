// Cue points and label lengths past the end of the output: a header is written before the audio,
// so the WAV destination clamps them once it knows the length. Every point is kept, moved to the
// end (its labels and notes still name it); a label's length is cut to end there at the latest;
// the chunks keep their sizes, so the header is patched in place.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "riff_chunks.h"
#include "com/le_bytes.h"
#include "filters/metadata_chunks.h"
#include "filters/wav_header_writer.h"
#include "wav_builder.h"

namespace {

using Bytes = std::vector<BYTE>;
using wavetest::operator+;

// A label with a length (an 'ltxt' chunk) for the cue point id.
Bytes LabelledText(std::uint32_t id, std::uint32_t length) {
  Bytes l;
  wavetest::U32(l, id);
  wavetest::U32(l, length);
  wavetest::Id(l, "rgn ");
  wavetest::U16(l, 0), wavetest::U16(l, 0), wavetest::U16(l, 0), wavetest::U16(l, 0);
  return wavetest::Chunk("ltxt", l);
}

// The positions (dwPosition, dwSampleOffset) of each point, and each label's length, by id.
struct Positions {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> cues;
  std::map<std::uint32_t, std::uint32_t> lengths;
  bool operator==(const Positions&) const = default;
};

void PrintTo(const Positions& p, std::ostream* os) {
  for (const auto& [a, b] : p.cues) *os << "cue " << a << "/" << b << " ";
  for (const auto& [id, l] : p.lengths) *os << "ltxt " << id << ":" << l << " ";
}

Positions Read(const Bytes& chunks) {
  Positions p;
  for (const RiffChunk& c : RiffChunks(chunks, 0)) {
    const std::uint32_t size = c.statedSize;
    const std::string& id = c.id;
    const BYTE* payload = &chunks[c.offset];
    if (id == "cue ")
      for (std::uint32_t i = 0; i < le::Read32(payload); ++i)
        p.cues.emplace_back(le::Read32(payload + 4 + 24 * i + 4), le::Read32(payload + 4 + 24 * i + 20));
    if (id == "LIST" && le::Read32(payload) == le::FourCC("adtl"))
      for (std::size_t at = 4; at + 8 <= size; at += 8 + le::Read32(payload + at + 4))
        if (le::Read32(payload + at) == le::FourCC("ltxt"))
          p.lengths[le::Read32(payload + at + 8)] = le::Read32(payload + at + 12);
  }
  return p;
}

struct ClampCase {
  const char* name;
  std::vector<std::pair<std::uint32_t, std::uint64_t>> cues;    // id, frame
  std::vector<std::pair<std::uint32_t, std::uint32_t>> labels;  // id, length
  std::uint64_t frames;                                         // the output's length
  Positions expected;
};

void PrintTo(const ClampCase& c, std::ostream* os) { *os << c.name; }

const ClampCase kClampCases[] = {
    {"WithinTheOutput", {{1, 0}, {2, 500}}, {{2, 400}}, 1000, {{{0, 0}, {500, 500}}, {{2, 400}}}},
    {"AtTheEnd", {{1, 1000}}, {{1, 0}}, 1000, {{{1000, 1000}}, {{1, 0}}}},
    {"PastTheEndMovesToIt",
     {{1, 999}, {2, 1001}, {3, 1u << 31}},
     {},
     1000,
     {{{999, 999}, {1000, 1000}, {1000, 1000}}, {}}},
    {"LabelCutToEndThere",
     {{1, 600}, {2, 1u << 31}},
     {{1, 4000}, {2, 10}},
     1000,
     {{{600, 600}, {1000, 1000}}, {{1, 400}, {2, 0}}}},
    {"LabelOfNoKnownPointEndsAtTheEnd", {{1, 10}}, {{7, 0xFFFFFFFF}}, 1000, {{{10, 10}}, {{7, 1000}}}},
    {"EmptyOutputPutsEverythingAtZero", {{1, 5}, {2, 0}}, {{1, 3}}, 0, {{{0, 0}, {0, 0}}, {{1, 0}}}},
};

Bytes ChunksFor(const ClampCase& c) {
  StreamMetadata meta;
  meta.sampleRate = 8000;
  for (const auto& [id, frame] : c.cues) meta.cues.push_back({id, frame});
  for (const auto& [id, length] : c.labels) wavetest::Append(meta.adtl, LabelledText(id, length));
  const Bytes format = wavetest::Fmt(1, 1, 8000, 2, 16);
  return MetadataChunks(meta, format.data(), format.size(), "sonafex test");
}

class ClampMetadata : public ::testing::TestWithParam<ClampCase> {};

TEST_P(ClampMetadata, PointsAndLabelsEndAtTheOutputsEndAndTheSizesStay) {
  const ClampCase& c = GetParam();
  Bytes chunks = ChunksFor(c);
  const std::size_t size = chunks.size();
  ClampMetadataPositions(&chunks, c.frames);
  EXPECT_EQ(chunks.size(), size);
  EXPECT_EQ(Read(chunks), c.expected);
}

// The header writer patches the clamped chunks in place once it knows the length: in a RIFF
// file, and in one that outgrew it after the audio was written (RF64, the header moved up).
TEST_P(ClampMetadata, TheHeaderIsPatchedWhereTheChunksStand) {
  const ClampCase& c = GetParam();
  struct Layout {
    const char* name;
    bool reserve;  // room for 'ds64' after WAVE
    std::uint64_t limit;
  };
  for (const Layout& layout : {Layout{"RIFF", false, WavHeaderWriter::kMaxRiffSize}, Layout{"RF64InPlace", true, 16},
                               Layout{"RF64Moved", false, 16}}) {
    SCOPED_TRACE(layout.name);
    const Bytes format = wavetest::Fmt(1, 1, 8000, 2, 16);
    const Bytes chunks = ChunksFor(c);
    WavHeaderWriter w;
    ASSERT_EQ(w.Init(format.data(), format.size()), S_OK);
    w.ReserveDs64(layout.reserve);
    w.SetRf64Limit(layout.limit);
    w.SetMetadata(chunks);
    const std::uint64_t dataBytes = c.frames * 2;
    const std::uint64_t shift = w.AudioShift(dataBytes);
    Bytes file(static_cast<std::size_t>(shift), 0);  // the header as it stands after the audio moved up
    file.insert(file.end(), w.Header().begin(), w.Header().end());
    file.insert(file.end(), static_cast<std::size_t>(dataBytes), 0);
    std::vector<WavHeaderPatch> patches;
    ASSERT_EQ(w.Finish(dataBytes, c.frames, &patches), S_OK);
    for (const WavHeaderPatch& p : patches)
      std::copy(p.bytes.begin(), p.bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(p.offset));
    // The chunks just before the 'data' chunk's header, as they stand in the finished file.
    const std::size_t metaAt = static_cast<std::size_t>(shift + w.DataOffset()) - 8 - chunks.size();
    const Bytes written(file.begin() + static_cast<std::ptrdiff_t>(metaAt),
                        file.begin() + static_cast<std::ptrdiff_t>(metaAt + chunks.size()));
    EXPECT_EQ(Read(written), c.expected);
    EXPECT_EQ(std::string(file.begin() + static_cast<std::ptrdiff_t>(metaAt + chunks.size()),
                          file.begin() + static_cast<std::ptrdiff_t>(metaAt + chunks.size() + 4)),
              "data");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ClampMetadata, ::testing::ValuesIn(kClampCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
