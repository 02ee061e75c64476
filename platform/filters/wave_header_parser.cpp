#include "filters/wave_header_parser.h"

#include <algorithm>
#include <bit>

#include "dshow/errors.h"
#include "com/le_bytes.h"

namespace {

using le::FourCC;
using le::Read16;
using le::Read32;
using le::Read64;

constexpr std::uint32_t kRiff = FourCC("RIFF");
constexpr std::uint32_t kRf64 = FourCC("RF64");
constexpr std::uint32_t kBw64 = FourCC("BW64");
constexpr std::uint32_t kRifx = FourCC("RIFX");
constexpr std::uint32_t kWave = FourCC("WAVE");
constexpr std::uint32_t kFmt = FourCC("fmt ");
constexpr std::uint32_t kData = FourCC("data");
constexpr std::uint32_t kFact = FourCC("fact");
constexpr std::uint32_t kDs64 = FourCC("ds64");

// Placeholders that writers leave in 'data' when they cannot seek back: read to the end.
constexpr std::uint32_t kSizeUnknown = 0xFFFFFFFF;
constexpr std::uint32_t kPipedWriterSize = 0x7FFFF000;

// A 'fmt ' chunk bigger than this holds nothing more we could use (18 + a full cbSize).
constexpr std::uint64_t kMaxFmtBytes = 18 + 0xFFFF;

// Compressed tags that are offered downstream with their own media type.
// Compressed tags that are offered downstream with their own media type, for the audio
// decoder (or another registered filter) to take.
constexpr WORD kKnownCompressedTags[] = {
    0x0002,  // MS ADPCM
    0x0006,  // A-law
    0x0007,  // u-law
    0x000A,  // WMA Voice
    0x0010,  // OKI ADPCM
    0x0011,  // IMA ADPCM
    0x0014,  // G.723 ADPCM
    0x0017,  // OKI ADPCM (Dialogic)
    0x0020,  // Yamaha ADPCM
    0x0022,  // TrueSpeech
    0x0031,  // GSM 6.10
    0x0032,  // MSN Audio (GSM 6.10)
    0x0038,  // AMR narrow-band
    0x0040,  // G.721
    0x0042,  // G.723.1
    0x0045,  // G.726
    0x0050,  // MPEG-1 layers 1 and 2
    0x0055,  // MPEG layer 3
    0x0057,  // AMR narrow-band
    0x0058,  // AMR wide-band
    0x0061,  // Duck DK4 IMA ADPCM
    0x0062,  // Duck DK3 IMA ADPCM
    0x0064,  // G.726 (APICOM)
    0x0065,  // G.722 (APICOM)
    0x0069,  // Voxware IMA ADPCM
    0x0083,  // G.729
    0x00FF,  // AAC (ADTS)
    0x0111,  // G.723.1 (Vivo)
    0x0160,  // WMA v1
    0x0161,  // WMA v2
    0x0162,  // WMA 9 Professional
    0x0163,  // WMA 9 Lossless
    0x028F,  // G.722
    0x1500,  // GSM 6.10 (another writer's tag)
    0x1501,  // TrueSpeech (another writer's tag)
    0x1600,  // AAC (ADTS)
    0x1602,  // AAC (LATM)
    0x2000,  // AC-3
    0x2001,  // DTS
    0x4143,  // AAC ('AC', Divio)
    0x706D,  // AAC ('mp', FAAD)
    0xA100,  // G.723.1 (another writer's tag)
    0xA106,  // AAC (ISO)
    0xF1AC,  // FLAC
};

// Compressed formats whose data is a stream of self-delimiting frames: nBlockAlign does not
// cut it (writers put 1, 1152 or a frame size there), so no partial block is dropped.
constexpr WORD kByteStreamTags[] = {0x0050, 0x0055, 0x00FF, 0x1600, 0x1602, 0x2000,
                                    0x2001, 0x4143, 0x706D, 0xA106, 0xF1AC};

bool IsByteStreamTag(WORD tag) {
  return std::find(std::begin(kByteStreamTags), std::end(kByteStreamTags), tag) != std::end(kByteStreamTags);
}

bool IsKnownCompressedTag(WORD tag) {
  return std::find(std::begin(kKnownCompressedTags), std::end(kKnownCompressedTags), tag) !=
         std::end(kKnownCompressedTags);
}

bool IsPrintableId(const BYTE* id) {
  for (int i = 0; i < 4; ++i)
    if (id[i] < 0x20 || id[i] > 0x7E) return false;
  return true;
}

// Reads len bytes at offset; *complete says whether all of them came.
[[nodiscard]] HRESULT ReadFully(IByteSource& src, std::uint64_t offset, void* buf, std::size_t len, bool* complete) {
  std::size_t got = 0;
  const HRESULT hr = src.ReadAt(offset, buf, len, &got);
  if (FAILED(hr)) return hr;
  *complete = got == len;
  return S_OK;
}

// True when a plausible chunk header (printable id, a size that fits the file) stands at pos.
[[nodiscard]] bool ChunkHeaderAt(IByteSource& src, std::uint64_t pos, std::uint64_t fileSize) {
  if (pos > fileSize || fileSize - pos < 8) return false;
  BYTE h[8];
  bool complete = false;
  if (FAILED(ReadFully(src, pos, h, sizeof h, &complete)) || !complete) return false;
  return IsPrintableId(h) && Read32(h + 4) <= fileSize - pos - 8;
}

GUID GuidFromBytes(const BYTE* p) {
  GUID g{};
  g.Data1 = Read32(p);
  g.Data2 = Read16(p + 4);
  g.Data3 = Read16(p + 6);
  for (int i = 0; i < 8; ++i) g.Data4[i] = p[8 + i];
  return g;
}

// The KSDATAFORMAT_SUBTYPE family: the format tag in Data1, the rest fixed.
bool IsTagGuid(const GUID& g) {
  GUID base = MEDIASUBTYPE_PCM;
  base.Data1 = g.Data1;
  return g == base && g.Data1 <= 0xFFFF;
}

void PutHeader(std::vector<BYTE>& f, WORD tag, WORD ch, DWORD rate, DWORD avg, WORD block, WORD bits, WORD cb) {
  f.assign(18u + cb, 0);
  le::Write16(&f[0], tag);
  le::Write16(&f[2], ch);
  le::Write32(&f[4], rate);
  le::Write32(&f[8], avg);
  le::Write16(&f[12], block);
  le::Write16(&f[14], bits);
  le::Write16(&f[16], cb);
}

// The format block of PCM or float samples (tag, or the extensible tag over sampleTag): bits and
// block checked, the block derived when the file's is 0 or inconsistent, plain PCM of bits that
// are not a whole byte read as its container. info's channels and rate are set.
[[nodiscard]] HRESULT PutSampleFormat(const BYTE* p, WORD tag, WORD sampleTag, WORD validBits, DWORD channelMask,
                                      WORD* block, WORD* bits, WaveStreamInfo* info) {
  const WORD channels = info->channels;
  const DWORD rate = info->samplesPerSec;
  if (*bits == 0 || *bits > 64) return SFX_E_BAD_BITS;
  if (sampleTag == WAVE_FORMAT_IEEE_FLOAT && *bits != 32 && *bits != 64) return SFX_E_BAD_BITS;
  if (validBits > *bits) return SFX_E_BAD_BITS;
  const unsigned container = (*bits + 7u) / 8u;
  const unsigned expected = channels * container;  // at most 1024 * 8: fits a WORD
  if (*block != expected) {
    // A stride wider than the samples (24 bits in 4 bytes, say) is ambiguous about where the
    // bits sit, so it is refused rather than read as packed samples.
    if (*block != 0 && *block % channels == 0 && *block / channels > container && *block / channels <= 8)
      return SFX_E_BAD_BLOCK_ALIGN;
    *block = static_cast<WORD>(expected);  // 0 or inconsistent: derive it
  }
  // Plain PCM with bits that are not a whole byte (12, 20) is left-justified in its container,
  // so it reads exactly as the container's width.
  if (tag != WAVE_FORMAT_EXTENSIBLE) *bits = static_cast<WORD>(container * 8);
  const std::uint64_t avg = std::min<std::uint64_t>(std::uint64_t{rate} * *block, 0xFFFFFFFFu);
  if (tag == WAVE_FORMAT_EXTENSIBLE) {
    PutHeader(info->format, tag, channels, rate, static_cast<DWORD>(avg), *block, *bits, 22);
    BYTE* x = info->format.data() + 18;
    le::Write16(x, validBits);
    // The mask means something only when it names one speaker per channel.
    le::Write32(x + 2, std::popcount(channelMask) == channels ? channelMask : 0);
    std::copy(p + 24, p + 40, x + 6);
  } else {
    PutHeader(info->format, tag, channels, rate, static_cast<DWORD>(avg), *block, *bits, 0);
  }
  info->compressed = false;
  return S_OK;
}

// The format block of a compressed stream: the block stands as the file has it (A-law and
// mu-law one byte a channel, a byte stream's 0 made 1), with the extra bytes the chunk holds.
void PutCompressedFormat(const BYTE* p, WORD tag, WORD cbSize, std::size_t extraInChunk, WORD bits, WORD* block,
                         WaveStreamInfo* info) {
  const WORD channels = info->channels;
  if (tag == WAVE_FORMAT_ALAW || tag == WAVE_FORMAT_MULAW) {
    if (*block != channels) *block = channels;
  } else if (*block == 0) {
    *block = 1;  // a byte stream; never divide by the file's 0
  }
  const WORD extra = static_cast<WORD>(std::min<std::size_t>(cbSize, extraInChunk));
  PutHeader(info->format, tag, channels, info->samplesPerSec, Read32(p + 8), *block, bits, extra);
  std::copy(p + 18, p + 18 + extra, info->format.data() + 18);
  info->compressed = true;
}

// Checks the 'fmt ' chunk's bytes and fills the format fields of info.
[[nodiscard]] HRESULT ReadFormat(const std::vector<BYTE>& fmt, WaveStreamInfo* info) {
  if (fmt.size() < 16) return SFX_E_FMT_TOO_SHORT;
  const BYTE* p = fmt.data();
  const WORD tag = Read16(p);
  const WORD channels = Read16(p + 2);
  const DWORD rate = Read32(p + 4);
  WORD block = Read16(p + 12);
  WORD bits = Read16(p + 14);
  const std::size_t extraInChunk = fmt.size() > 18 ? fmt.size() - 18 : 0;
  const WORD cbSize = fmt.size() >= 18 ? Read16(p + 16) : 0;

  if (tag != WAVE_FORMAT_PCM && tag != WAVE_FORMAT_IEEE_FLOAT && tag != WAVE_FORMAT_EXTENSIBLE &&
      !IsKnownCompressedTag(tag))
    return SfxUnsupportedTag(tag);
  if (channels == 0 || channels > kMaxWaveChannels) return SFX_E_BAD_CHANNELS;
  if (rate == 0 || rate > kMaxWaveSampleRate) return SFX_E_BAD_SAMPLE_RATE;
  if (rate < kMinWaveSampleRate) return SfxLowSampleRate(static_cast<WORD>(rate));

  WORD sampleTag = tag;
  GUID subtype = MediaSubtypeFromTag(tag);
  WORD validBits = 0;
  DWORD channelMask = 0;
  if (tag == WAVE_FORMAT_EXTENSIBLE) {
    // The 22 extension bytes must be inside the chunk; we never read past it.
    if (extraInChunk < 22 || cbSize < 22) return SFX_E_BAD_EXTENSIBLE;
    validBits = Read16(p + 18);
    channelMask = Read32(p + 20);
    subtype = GuidFromBytes(p + 24);
    if (!IsTagGuid(subtype) || (subtype.Data1 != WAVE_FORMAT_PCM && subtype.Data1 != WAVE_FORMAT_IEEE_FLOAT))
      return SFX_E_UNSUPPORTED_SUBFORMAT;
    sampleTag = static_cast<WORD>(subtype.Data1);
  }

  info->formatTag = tag;
  info->sampleTag = sampleTag;
  info->subtype = subtype;
  info->channels = channels;
  info->samplesPerSec = rate;

  if (sampleTag == WAVE_FORMAT_PCM || sampleTag == WAVE_FORMAT_IEEE_FLOAT) {
    const HRESULT hr = PutSampleFormat(p, tag, sampleTag, validBits, channelMask, &block, &bits, info);
    if (FAILED(hr)) return hr;
  } else {
    PutCompressedFormat(p, tag, cbSize, extraInChunk, bits, &block, info);
  }
  info->blockAlign = block;
  info->readUnit = info->compressed && IsByteStreamTag(tag) ? 1 : block;
  info->bitsPerSample = bits;
  return S_OK;
}

}  // namespace

bool LooksLikeWave(const BYTE* b, std::size_t len) {
  if (b == nullptr || len < 12) return false;
  const std::uint32_t magic = Read32(b);
  return (magic == kRiff || magic == kRf64 || magic == kBw64) && Read32(b + 8) == kWave;
}

namespace {

// What the first 12 bytes (and an RF64/BW64 file's 'ds64') say.
struct ContainerHeader {
  WaveContainer container = WaveContainer::Riff;
  std::uint64_t riffSize = 0;
  std::uint64_t ds64DataSize = 0;  // the 'data' chunk's real size in RF64/BW64
  std::uint64_t firstChunk = 12;   // where the chunk walk starts
};

// One chunk's header and where its body stands in the file.
struct ChunkHeader {
  std::uint32_t id = 0;
  std::uint32_t size32 = 0;
  std::uint64_t body = 0;
  std::uint64_t avail = 0;  // bytes of the file from body on
};

// What the walk found.
struct ChunkWalk {
  std::vector<BYTE> fmt;
  bool haveFmt = false, haveData = false, haveFact = false;
  std::uint64_t dataOffset = 0, dataSize = 0, dataAvail = 0;
  std::uint64_t factFrames = 0;
};

[[nodiscard]] HRESULT ReadContainerHeader(IByteSource& src, std::uint64_t fileSize, ContainerHeader* out) {
  BYTE head[12];
  bool complete = false;
  HRESULT hr = ReadFully(src, 0, head, sizeof head, &complete);
  if (FAILED(hr)) return hr;
  if (!complete || fileSize < 12) return SFX_E_NOT_WAVE;
  const std::uint32_t magic = Read32(head);
  if (Read32(head + 8) != kWave) return SFX_E_NOT_WAVE;
  if (magic == kRifx) return SFX_E_BIG_ENDIAN;
  if (magic == kRiff) {
    out->container = WaveContainer::Riff;
  } else if (magic == kRf64) {
    out->container = WaveContainer::Rf64;
  } else if (magic == kBw64) {
    out->container = WaveContainer::Bw64;
  } else {
    return SFX_E_NOT_WAVE;
  }
  out->riffSize = Read32(head + 4);
  if (out->container == WaveContainer::Riff) return S_OK;
  // RF64 and BW64 keep their real sizes in a 'ds64' chunk that must come first.
  BYTE ds[8 + 24];
  hr = ReadFully(src, 12, ds, sizeof ds, &complete);
  if (FAILED(hr)) return hr;
  if (!complete || Read32(ds) != kDs64 || Read32(ds + 4) < 24) return SFX_E_NO_DS64;
  const std::uint64_t ds64Size = Read32(ds + 4);
  if (out->riffSize == kSizeUnknown) out->riffSize = Read64(ds + 8);
  out->ds64DataSize = Read64(ds + 16);
  out->firstChunk = 12 + 8 + ds64Size + (ds64Size & 1);
  return S_OK;
}

// Where the first RIFF ends. Its size is advisory: implausible values mean the whole file, and a
// plain RIFF over 4 GiB whose size wrapped is recognised by the remainder.
std::uint64_t WalkEnd(const ContainerHeader& c, std::uint64_t fileSize) {
  std::uint64_t end = fileSize;
  if (c.riffSize >= 4 && c.riffSize <= fileSize - 8) end = 8 + c.riffSize;
  if (c.container == WaveContainer::Riff && fileSize - 8 > 0xFFFFFFFFu && ((fileSize - 8) & 0xFFFFFFFFu) == c.riffSize)
    end = fileSize;
  return end;
}

// The chunk header at pos (pos + 8 <= fileSize): S_OK, or S_FALSE when the source ended
// before the 8 bytes (a clean end of the walk, not an error).
[[nodiscard]] HRESULT ReadChunkHeader(IByteSource& src, std::uint64_t pos, std::uint64_t fileSize, ChunkHeader* out) {
  BYTE ch[8];
  bool complete = false;
  const HRESULT hr = ReadFully(src, pos, ch, sizeof ch, &complete);
  if (FAILED(hr)) return hr;
  if (!complete) return S_FALSE;
  out->id = Read32(ch);
  out->size32 = Read32(ch + 4);
  out->body = pos + 8;
  out->avail = fileSize - out->body;
  return S_OK;
}

// The 'data' chunk's size, where its header's size is a placeholder (unknown, a piped writer's,
// never finished) or wrapped past 4 GiB: then the data runs to the end of the file.
std::uint64_t DataChunkSize(IByteSource& src, const ChunkHeader& h, const ContainerHeader& c, std::uint64_t fileSize) {
  const bool riff = c.container == WaveContainer::Riff;
  const std::uint64_t size = h.size32;
  if (!riff && h.size32 == kSizeUnknown) return c.ds64DataSize;
  if (h.size32 == kSizeUnknown || h.size32 == kPipedWriterSize) return h.avail;
  if (h.size32 == 0 && h.avail > 0 && !ChunkHeaderAt(src, h.body, fileSize)) return h.avail;
  if (riff && h.avail > 0xFFFFFFFFu && ((h.avail & 0xFFFFFFFFu) == size || ((h.avail - 1) & 0xFFFFFFFFu) == size))
    return h.avail;
  return size;
}

// Takes what the walk needs from one chunk: the first 'fmt ', 'data' and 'fact'. LIST, JUNK,
// bext, PEAK, cue and the rest are skipped by their size.
[[nodiscard]] HRESULT TakeChunk(IByteSource& src, const ChunkHeader& h, std::uint64_t size, ChunkWalk* walk) {
  if (h.id == kData && !walk->haveData) {
    walk->haveData = true;
    walk->dataOffset = h.body;
    walk->dataSize = size;
    walk->dataAvail = std::min(size, h.avail);
  } else if (h.id == kFmt && !walk->haveFmt) {
    walk->haveFmt = true;
    walk->fmt.resize(static_cast<std::size_t>(std::min({size, h.avail, kMaxFmtBytes})));
    std::size_t got = 0;
    const HRESULT hr = src.ReadAt(h.body, walk->fmt.data(), walk->fmt.size(), &got);
    if (FAILED(hr)) return hr;
    walk->fmt.resize(got);
  } else if (h.id == kFact && !walk->haveFact && size >= 4) {
    BYTE f[4];
    bool complete = false;
    const HRESULT hr = ReadFully(src, h.body, f, sizeof f, &complete);
    if (FAILED(hr)) return hr;
    walk->haveFact = complete;
    if (complete) walk->factFrames = Read32(f);
  }
  return S_OK;
}

// Where the chunk after this one starts. The pad byte after an odd chunk is never audio. Some
// writers leave it out: when no chunk header stands after the pad but one stands right at the
// chunk's end, go there.
std::uint64_t NextChunkOffset(IByteSource& src, const ChunkHeader& h, std::uint64_t size, std::uint64_t fileSize) {
  std::uint64_t next = h.body + size;
  if (size & 1) {
    const bool padded = ChunkHeaderAt(src, next + 1, fileSize);
    if (padded || !ChunkHeaderAt(src, next, fileSize)) next += 1;
  }
  return next;
}

// The chunks from the first one on, until 'fmt ' and 'data' are both found or nothing follows.
[[nodiscard]] HRESULT WalkChunks(IByteSource& src, const ContainerHeader& c, std::uint64_t fileSize, ChunkWalk* walk) {
  std::uint64_t walkEnd = WalkEnd(c, fileSize);
  std::uint64_t pos = c.firstChunk;
  for (std::uint32_t chunks = 0;;) {
    if (pos > walkEnd || walkEnd - pos < 8) {
      // A RIFF size too small to hold what we need: look on to the end of the file.
      if ((!walk->haveFmt || !walk->haveData) && walkEnd < fileSize) {
        walkEnd = fileSize;
        continue;
      }
      return S_OK;
    }
    if (++chunks > kMaxWaveChunks) return SFX_E_TOO_MANY_CHUNKS;
    ChunkHeader h;
    HRESULT hr = ReadChunkHeader(src, pos, fileSize, &h);
    if (hr != S_OK) return FAILED(hr) ? hr : S_OK;  // the source ended early
    const std::uint64_t size = h.id == kData && !walk->haveData ? DataChunkSize(src, h, c, fileSize) : h.size32;
    hr = TakeChunk(src, h, size, walk);
    if (FAILED(hr)) return hr;
    if (walk->haveFmt && walk->haveData) return S_OK;
    if (size > h.avail) return S_OK;  // the chunk runs to the end of the file: nothing follows it
    pos = NextChunkOffset(src, h, size, fileSize);
  }
}

}  // namespace

HRESULT ParseWaveHeader(IByteSource& src, WaveStreamInfo* out) {
  if (out == nullptr) return E_POINTER;
  *out = WaveStreamInfo{};
  const std::uint64_t fileSize = src.Size();
  ContainerHeader container;
  HRESULT hr = ReadContainerHeader(src, fileSize, &container);
  out->container = container.container;  // known before a missing 'ds64' fails the header
  if (FAILED(hr)) return hr;
  ChunkWalk walk;
  hr = WalkChunks(src, container, fileSize, &walk);
  if (FAILED(hr)) return hr;

  if (!walk.haveFmt) return SFX_E_NO_FMT_CHUNK;
  hr = ReadFormat(walk.fmt, out);
  if (FAILED(hr)) return hr;
  if (!walk.haveData) return SFX_E_NO_DATA_CHUNK;
  out->dataOffset = walk.dataOffset;
  out->dataLength = walk.dataAvail - walk.dataAvail % out->readUnit;  // a partial last block is dropped
  out->dataTruncated = walk.dataSize > walk.dataAvail;
  out->dataDeclared = walk.dataSize;
  if (walk.haveFact && out->compressed) out->factFrames = walk.factFrames;
  return S_OK;
}
