/*
 * Walks the chunks of a WAVE file and gathers its descriptive metadata into a StreamMetadata,
 * without reading the audio. ReadWaveMetadata steps from header to header; ReadInfo and ReadCues
 * unpack their payloads into entries, while the other wanted chunks are kept as raw bytes. It
 * needs the WaveStreamInfo that ParseWaveHeader filled: dataOffset identifies the audio chunk, and
 * DataChunkEnd uses the container and lengths to step over it. Malformed data ends the walk with
 * S_OK and what was gathered, but a failed read in the walk returns its error and may leave out
 * partly filled.
 */
#include "filters/wave_metadata_reader.h"

#include <algorithm>

#include "com/le_bytes.h"

namespace {

using le::FourCC;
using le::Read32;
using le::Read64;

constexpr std::size_t kBextFixedBytes = 602;  // the fields before the coding history
constexpr std::size_t kMaxInfoEntries = 1000;
constexpr std::size_t kMaxCuePoints = 100000;
constexpr std::uint32_t kMaxChunks = 100000;

// Tells whether the walk still stands on a chunk header. Space must pass, because ids such as 'cue
// ' are padded with it.
bool IsPrintableId(const BYTE* id) {
  for (int i = 0; i < 4; ++i)
    if (id[i] < 0x20 || id[i] > 0x7E) return false;
  return true;
}

// The texts of a LIST/INFO payload (after its type), each subchunk bounded by the payload.
void ReadInfo(const std::vector<BYTE>& list, StreamMetadata* out) {
  std::size_t pos = 4;
  while (pos + 8 <= list.size() && out->info.size() < kMaxInfoEntries) {
    const std::uint32_t id = Read32(&list[pos]);
    const std::uint64_t size = Read32(&list[pos + 4]);
    // The loop condition ensures pos + 8 <= list.size(), so this subtraction cannot wrap.
    if (!IsPrintableId(&list[pos]) || size > list.size() - pos - 8) return;  // malformed: keep what came
    const char* text = reinterpret_cast<const char*>(&list[pos + 8]);
    std::string value(text, static_cast<std::size_t>(size));
    // Without a NUL, find returns npos and min keeps the full length.
    value.resize(std::min(value.size(), value.find('\0')));
    if (id != FourCC("ISFT") && !value.empty()) out->info.emplace_back(id, std::move(value));
    pos += 8 + static_cast<std::size_t>(size) + (size & 1);
  }
}

void ReadCues(const std::vector<BYTE>& cue, StreamMetadata* out) {
  if (cue.size() < 4) return;
  // The declared count is only an upper bound: a 52-byte payload has room for (52 - 4) / 24 = 2
  // records, so a count of 5 yields 2.
  const std::size_t count = std::min<std::size_t>({Read32(cue.data()), (cue.size() - 4) / 24, kMaxCuePoints});
  for (std::size_t i = 0; i < count; ++i) {
    const BYTE* p = &cue[4 + 24 * i];
    // dwName, dwPosition, fccChunk, dwChunkStart, dwBlockStart, dwSampleOffset.
    out->cues.push_back({Read32(p), Read32(p + 20)});
  }
}

// The data chunk's extent as the parser saw it; false when it runs to the end of the file (a
// placeholder size, a size that wrapped), so that nothing can follow it.
[[nodiscard]] bool DataChunkEnd(IByteSource& src, const WaveStreamInfo& info, std::uint32_t size32, std::uint64_t* end) {
  std::uint64_t size = size32;
  if (info.container != WaveContainer::Riff && size32 == 0xFFFFFFFFu) {
    BYTE ds[8];
    std::size_t got = 0;
    // Offset 28 is the ds64 data size: 12 bytes of RIFF header, 8 of chunk header, 8 of RIFF size.
    if (FAILED(src.ReadAt(28, ds, sizeof ds, &got)) || got != sizeof ds) return false;
    size = Read64(ds);
  } else if (size32 == 0xFFFFFFFFu || size32 == 0x7FFFF000u || size32 == 0) {
    return false;
  }
  // dataLength holds whole read units only, so a partial block more is accepted: with blockAlign
  // 4, 1002 declared against 1000 found passes.
  if (size > info.dataLength + info.blockAlign) return false;  // more than the parser found there
  *end = info.dataOffset + size + (size & 1);
  return true;
}

}  // namespace

HRESULT ReadWaveMetadata(IByteSource& src, const WaveStreamInfo& info, StreamMetadata* out) {
  if (out == nullptr) return E_POINTER;
  *out = StreamMetadata{};
  out->sampleRate = info.samplesPerSec;
  const std::uint64_t fileSize = src.Size();
  BYTE head[20];
  std::size_t got = 0;
  HRESULT hr = src.ReadAt(0, head, sizeof head, &got);
  if (FAILED(hr)) return hr;
  if (got < sizeof head) return S_OK;
  std::uint64_t pos = 12;
  if (info.container != WaveContainer::Riff) {
    // The ds64 chunk comes first, with its size at offset 16; a size of 28 puts the next header at
    // 48.
    const std::uint64_t ds64 = Read32(head + 16);
    pos = 20 + ds64 + (ds64 & 1);
  }
  // The first RIFF only; its size is advisory (see ParseWaveHeader).
  const std::uint64_t riffSize = Read32(head + 4);
  const std::uint64_t end = riffSize >= 4 && riffSize <= fileSize - 8 ? 8 + riffSize : fileSize;

  std::size_t budget = kMaxStreamMetadataBytes;
  bool haveInfo = false, haveCues = false;
  // pos < end comes first: stepping over the data can land past end, where end - pos would wrap.
  for (std::uint32_t chunks = 0; chunks < kMaxChunks && pos < end && end - pos >= 8; ++chunks) {
    BYTE ch[8];
    hr = src.ReadAt(pos, ch, sizeof ch, &got);
    if (FAILED(hr)) return hr;
    if (got != sizeof ch || !IsPrintableId(ch)) break;
    const std::uint32_t id = Read32(ch);
    const std::uint32_t size32 = Read32(ch + 4);
    const std::uint64_t body = pos + 8;
    if (body == info.dataOffset) {
      if (!DataChunkEnd(src, info, size32, &pos)) break;
      continue;
    }
    const std::uint64_t size = size32;
    if (size > end - body) break;  // cut short: nothing whole follows
    const std::uint64_t next = body + size + (size & 1);

    const bool list = id == FourCC("LIST");
    const bool wanted = list || id == FourCC("bext") || id == FourCC("cue ") || id == FourCC("iXML") ||
                        id == FourCC("id3 ") || id == FourCC("ID3 ");
    // A chunk over the remaining budget is skipped, so smaller ones after it can still be taken.
    if (wanted && size <= budget) {
      std::vector<BYTE> payload(static_cast<std::size_t>(size));
      hr = src.ReadAt(body, payload.data(), payload.size(), &got);
      if (FAILED(hr)) return hr;
      if (got != payload.size()) break;
      // Charged before the branches below, which may move the payload away.
      budget -= payload.size();
      const std::uint32_t type = list && payload.size() >= 4 ? Read32(payload.data()) : 0;
      if (type == FourCC("INFO") && !haveInfo) {
        haveInfo = true;
        ReadInfo(payload, out);
      } else if (type == FourCC("adtl") && out->adtl.empty()) {
        out->adtl.assign(payload.begin() + 4, payload.end());
      } else if (id == FourCC("bext") && out->bext.empty() && payload.size() >= kBextFixedBytes) {
        out->bext = std::move(payload);
      } else if (id == FourCC("cue ") && !haveCues) {
        haveCues = true;
        ReadCues(payload, out);
      } else if (id == FourCC("iXML") && out->ixml.empty()) {
        out->ixml = std::move(payload);
      } else if ((id == FourCC("id3 ") || id == FourCC("ID3 ")) && out->id3.empty()) {
        out->id3Id = id;
        out->id3 = std::move(payload);
      }
    }
    pos = next;
  }
  return S_OK;
}
