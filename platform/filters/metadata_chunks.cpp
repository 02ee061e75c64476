/*
 * Rebuilds a source's tags and markers as RIFF chunks for the output format, and later trims them
 * to the final length. MetadataChunks has a helper build each payload that needs changing, with
 * sample positions passing through Rescale, and PutChunk adds header and padding.
 * ClampMetadataPositions then edits those bytes in place, finding its way with EachChunk, so it
 * depends on the field offsets that Cues and Adtl write. No state is kept between calls.
 */
#include "filters/metadata_chunks.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "com/le_bytes.h"

namespace {

using le::FourCC;

// Bext treats everything after these bytes as coding history text.
constexpr std::size_t kBextFixedBytes = 602;
constexpr std::size_t kBextTimeReference = 338;  // after description, originator, its reference, date, time

// Low byte first: 0x0102 is stored as 02 01 00 00.
void Put32(std::vector<BYTE>& v, std::uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<BYTE>(x >> (8 * i)));
}

// Appends a chunk with its header and, after an odd payload, the pad byte.
void PutChunk(std::vector<BYTE>& v, std::uint32_t id, const std::vector<BYTE>& payload) {
  Put32(v, id);
  Put32(v, static_cast<std::uint32_t>(payload.size()));
  v.insert(v.end(), payload.begin(), payload.end());
  // The size field leaves the pad byte out: a 5-byte payload records 5 but takes 14 bytes with its
  // header. Readers have to skip the pad themselves, as EachChunk does.
  if (payload.size() & 1) v.push_back(0);
}

// A position at `from` samples a second, at `to` (rounded to the nearest).
std::uint64_t Rescale(std::uint64_t frames, DWORD from, DWORD to) {
  // An unknown rate (0) leaves the position as it is, which also avoids a division by zero.
  if (from == 0 || to == 0 || from == to) return frames;
  // The product can exceed 64 bits, hence the wider type; adding half the divisor rounds. 1000
  // frames from 44100 to 48000 give 1088. A result too large for 64 bits is capped, not wrapped.
  const unsigned __int128 scaled = (static_cast<unsigned __int128>(frames) * to + from / 2) / from;
  return scaled > ~std::uint64_t{0} ? ~std::uint64_t{0} : static_cast<std::uint64_t>(scaled);
}

std::uint32_t Rescale32(std::uint32_t frames, DWORD from, DWORD to) {
  const std::uint64_t r = Rescale(frames, from, to);
  return r > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(r);
}

std::vector<BYTE> InfoList(const StreamMetadata& meta, const std::string& software) {
  std::vector<BYTE> list;
  Put32(list, FourCC("INFO"));
  const auto text = [&list](std::uint32_t id, const std::string& s) {
    std::vector<BYTE> value(s.begin(), s.end());
    value.push_back(0);  // INFO texts end with a NUL
    // The NUL counts in the size: "ab" is stored with size 3, then a pad byte.
    PutChunk(list, id, value);
  };
  for (const auto& [id, value] : meta.info) text(id, value);
  text(FourCC("ISFT"), software);
  return list;
}

// The source's 'bext' with the output's time reference and one more line of coding history.
std::vector<BYTE> Bext(const StreamMetadata& meta, DWORD outRate, const std::string& historyLine) {
  // Needs at least kBextFixedBytes in meta.bext, which MetadataChunks checks before calling.
  std::vector<BYTE> b(meta.bext.begin(), meta.bext.begin() + kBextFixedBytes);
  const std::uint64_t reference = le::Read64(&b[kBextTimeReference]);
  le::Write64(&b[kBextTimeReference], Rescale(reference, meta.sampleRate, outRate));
  std::string history(meta.bext.begin() + kBextFixedBytes, meta.bext.end());
  // Cuts the text at its first NUL; without one, find returns npos and the full size wins.
  history.resize(std::min(history.size(), history.find('\0')));
  if (!history.empty() && history.back() != '\n') history += "\r\n";
  history += historyLine;
  b.insert(b.end(), history.begin(), history.end());
  return b;
}

std::vector<BYTE> Cues(const StreamMetadata& meta, DWORD outRate) {
  std::vector<BYTE> c;
  Put32(c, static_cast<std::uint32_t>(meta.cues.size()));
  for (const StreamCuePoint& p : meta.cues) {
    const std::uint64_t frame = Rescale(p.frame, meta.sampleRate, outRate);
    const std::uint32_t at = frame > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(frame);
    // Six 32-bit fields make the 24 bytes of a point. ClampMetadataPositions finds the position
    // again at offsets 4 and 20.
    Put32(c, p.id);
    Put32(c, at);  // dwPosition: no playlist, so the sample position
    Put32(c, FourCC("data"));
    Put32(c, 0);   // dwChunkStart: the one data chunk
    Put32(c, 0);   // dwBlockStart
    Put32(c, at);  // dwSampleOffset
  }
  return c;
}

// LIST/adtl as it came, with each 'ltxt' length (in samples) rescaled; nothing when malformed.
std::vector<BYTE> Adtl(const StreamMetadata& meta, DWORD outRate) {
  std::vector<BYTE> list;
  Put32(list, FourCC("adtl"));
  const std::vector<BYTE>& in = meta.adtl;
  std::size_t pos = 0;
  while (pos + 8 <= in.size()) {
    const std::uint32_t id = le::Read32(&in[pos]);
    const std::size_t size = le::Read32(&in[pos + 4]);
    // Subtracting cannot wrap, since the loop condition guarantees 8 bytes after pos. In a 20-byte
    // list, a first chunk may claim 12 bytes but not 13.
    if (size > in.size() - pos - 8) return {};
    std::vector<BYTE> payload(in.begin() + static_cast<std::ptrdiff_t>(pos + 8),
                              in.begin() + static_cast<std::ptrdiff_t>(pos + 8 + size));
    if (id == FourCC("ltxt") && payload.size() >= 8)
      le::Write32(&payload[4], Rescale32(le::Read32(&payload[4]), meta.sampleRate, outRate));
    PutChunk(list, id, payload);
    // A missing pad after the last chunk does no harm: pos passes the end and the loop stops.
    pos += 8 + size + (size & 1);
  }
  // Four bytes are just the list type, so a list without chunks yields nothing.
  return list.size() > 4 ? list : std::vector<BYTE>{};
}

const char* AlgorithmOf(WORD tag, DWORD rate) {
  switch (tag) {
    case 0x0001:
    case 0x0003:
    case 0xFFFE: return "PCM";
    case 0x0002: return "ADPCM";
    case 0x0011: return "IMA-ADPCM";
    case 0x0006: return "G711A";
    case 0x0007: return "G711U";
    case 0x0031: return "GSM610";
    case 0x0042: return "G7231";
    case 0x0050: return rate >= 32000 ? "MPEG1L2" : "MPEG2L2";
    // The sample rate tells the MPEG versions apart: 44100 gives MPEG1L3, 22050 MPEG2L3 and 11025
    // MPEG2.5L3.
    case 0x0055: return rate >= 32000 ? "MPEG1L3" : rate >= 16000 ? "MPEG2L3" : "MPEG2.5L3";
    case 0x0160: return "WMA1";
    case 0x0161: return "WMA2";
    case 0x2000: return "AC3";
    case 0x00FF: return "AAC";
    default: return "UNKNOWN";
  }
}

}  // namespace

// PCM formats state the sample width (W), others the bit rate in kbit/s (B). Tag 0x0055, stereo,
// 44100 Hz and 16000 bytes a second give "A=MPEG1L3,F=44100,B=128,M=stereo,T=" and the software
// name.
std::string CodingHistoryLine(const BYTE* format, std::size_t formatSize, const std::string& software) {
  if (format == nullptr || formatSize < 16) return {};
  const WORD tag = le::Read16(format);
  const WORD channels = le::Read16(format + 2);
  const DWORD rate = le::Read32(format + 4);
  const DWORD avg = le::Read32(format + 8);
  const WORD bits = le::Read16(format + 14);
  const bool pcm = tag == 0x0001 || tag == 0x0003 || tag == 0xFFFE;
  std::string line = std::string("A=") + AlgorithmOf(tag, rate) + ",F=" + std::to_string(rate);
  if (!pcm) line += ",B=" + std::to_string(static_cast<unsigned long long>(avg) * 8 / 1000);
  if (pcm) line += ",W=" + std::to_string(bits);
  line += std::string(",M=") + (channels == 1 ? "mono" : channels == 2 ? "stereo" : "multichannel");
  line += ",T=" + software + "\r\n";
  return line;
}

namespace {

constexpr std::size_t kCuePointBytes = 24;

// Calls visit(id, payload offset, payload size) for each whole chunk of the list in
// bytes[begin, end).
template <class Visit>
void EachChunk(const std::vector<BYTE>& bytes, std::size_t begin, std::size_t end, Visit visit) {
  std::size_t pos = begin;
  while (pos + 8 <= end) {
    const std::uint32_t id = le::Read32(&bytes[pos]);
    const std::size_t size = le::Read32(&bytes[pos + 4]);
    // Ends the walk at a chunk that overruns end; those before it have been visited already.
    if (size > end - pos - 8) return;
    visit(id, pos + 8, size);
    pos += 8 + size + (size & 1);
  }
}

}  // namespace

void ClampMetadataPositions(std::vector<BYTE>* chunks, std::uint64_t frames) {
  std::vector<BYTE>& c = *chunks;
  const std::uint32_t last = static_cast<std::uint32_t>(std::min<std::uint64_t>(frames, 0xFFFFFFFFu));
  std::unordered_map<std::uint32_t, std::uint32_t> starts;  // cue id: its position
  // Cue points come first, in a pass of their own, because a label's limit depends on its cue's
  // clamped position, wherever the two chunks stand.
  EachChunk(c, 0, c.size(), [&](std::uint32_t id, std::size_t at, std::size_t size) {
    if (id != FourCC("cue ") || size < 4) return;
    // The stored count is capped by the points that fit in the chunk, so no access goes past it.
    const std::size_t points = std::min<std::size_t>(le::Read32(&c[at]), (size - 4) / kCuePointBytes);
    for (std::size_t i = 0; i < points; ++i) {
      BYTE* p = &c[at + 4 + i * kCuePointBytes];
      for (std::size_t field : {std::size_t{4}, std::size_t{20}})  // dwPosition, dwSampleOffset
        le::Write32(p + field, std::min(le::Read32(p + field), last));
      starts[le::Read32(p)] = le::Read32(p + 20);
    }
  });
  EachChunk(c, 0, c.size(), [&](std::uint32_t id, std::size_t at, std::size_t size) {
    if (id != FourCC("LIST") || size < 4 || le::Read32(&c[at]) != FourCC("adtl")) return;
    EachChunk(c, at + 4, at + size, [&](std::uint32_t sub, std::size_t lat, std::size_t lsize) {
      if (sub != FourCC("ltxt") || lsize < 8) return;
      const auto cue = starts.find(le::Read32(&c[lat]));
      const std::uint32_t start = cue != starts.end() ? cue->second : 0;  // no known point: from 0
      // start was clamped to last, so the subtraction cannot wrap. With 1000 frames, a label of
      // 300 at cue 900 shrinks to 100; at a cue moved from 1200 to 1000 it becomes 0.
      le::Write32(&c[lat + 4], std::min(le::Read32(&c[lat + 4]), last - start));
    });
  });
}

std::vector<BYTE> MetadataChunks(const StreamMetadata& meta, const BYTE* format, std::size_t formatSize,
                                 const std::string& software) {
  std::vector<BYTE> out;
  if (meta.Empty() || format == nullptr || formatSize < 16) return out;
  const DWORD outRate = le::Read32(format + 4);
  PutChunk(out, FourCC("LIST"), InfoList(meta, software));
  if (meta.bext.size() >= kBextFixedBytes)
    PutChunk(out, FourCC("bext"), Bext(meta, outRate, CodingHistoryLine(format, formatSize, software)));
  if (!meta.cues.empty()) PutChunk(out, FourCC("cue "), Cues(meta, outRate));
  if (!meta.adtl.empty()) {
    const std::vector<BYTE> adtl = Adtl(meta, outRate);
    if (!adtl.empty()) PutChunk(out, FourCC("LIST"), adtl);
  }
  if (!meta.ixml.empty()) PutChunk(out, FourCC("iXML"), meta.ixml);
  // The source's own chunk id is kept when it is known.
  if (!meta.id3.empty()) PutChunk(out, meta.id3Id != 0 ? meta.id3Id : FourCC("id3 "), meta.id3);
  return out;
}
