// WAV files built field by field, for tests that need exact bytes (odd chunks, wrong sizes) or
// a whole file of given samples, and reading and writing files of bytes.
//
//   const Bytes file = Riff(Chunk("fmt ", Fmt(1, 2, 44100, 4, 16)) + Chunk("data", Zeros(400)));
//   WriteFile(dir.File("in.wav"), PcmWav(2, 44100, SampleType::S16, PcmBytes(Tones(2, 44100, 100), SampleType::S16)));
#pragma once

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "pcm_synthesis.h"
#include "riff_chunks.h"

namespace wavetest {

using Bytes = std::vector<std::uint8_t>;

inline void Append(Bytes& b, const Bytes& more) {
  if (more.empty()) return;
  b.insert(b.end(), more.begin(), more.end());
}
// Concatenation, for building files from chunks.
inline Bytes operator+(Bytes a, const Bytes& b) {
  Append(a, b);
  return a;
}
inline void Id(Bytes& b, const char* id) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(id[i]));
}
inline void U16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void U32(Bytes& b, std::uint32_t v) {
  U16(b, v & 0xFFFF);
  U16(b, v >> 16);
}
inline void U64(Bytes& b, std::uint64_t v) {
  U32(b, static_cast<std::uint32_t>(v));
  U32(b, static_cast<std::uint32_t>(v >> 32));
}

// A chunk with its size field (given, or the payload's) and a pad byte when odd (unless told not).
inline Bytes Chunk(const char* id, const Bytes& payload, std::int64_t size = -1, bool pad = true) {
  Bytes b;
  Id(b, id);
  U32(b, size < 0 ? static_cast<std::uint32_t>(payload.size()) : static_cast<std::uint32_t>(size));
  Append(b, payload);
  if (pad && (payload.size() & 1)) b.push_back(0);
  return b;
}

// The payload of a 'fmt ' chunk: 16 bytes, then cbSize and extra bytes when withCb.
inline Bytes Fmt(std::uint16_t tag, std::uint16_t ch, std::uint32_t rate, std::uint16_t block, std::uint16_t bits,
                 bool withCb = false, const Bytes& extra = {}, std::int32_t cbSize = -1) {
  Bytes b;
  U16(b, tag);
  U16(b, ch);
  U32(b, rate);
  U32(b, rate * block);
  U16(b, block);
  U16(b, bits);
  if (withCb) {
    U16(b, cbSize < 0 ? static_cast<std::uint32_t>(extra.size()) : static_cast<std::uint32_t>(cbSize));
    Append(b, extra);
  }
  return b;
}

// The 22 extension bytes of WAVE_FORMAT_EXTENSIBLE with a sub-format GUID whose Data1 is subTag
// (tail given for foreign GUIDs).
inline Bytes ExtensibleExtra(std::uint16_t validBits, std::uint32_t mask, std::uint32_t subTag,
                             const Bytes& tail = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B,
                                                  0x71}) {
  Bytes b;
  U16(b, validBits);
  U32(b, mask);
  U32(b, subTag);
  Append(b, tail);
  return b;
}

// "RIFF" size "WAVE" + chunks; riffSize -1 means the true one.
inline Bytes Riff(const Bytes& chunks, std::int64_t riffSize = -1, const char* magic = "RIFF",
                  const char* form = "WAVE") {
  Bytes b;
  Id(b, magic);
  U32(b, riffSize < 0 ? static_cast<std::uint32_t>(chunks.size() + 4) : static_cast<std::uint32_t>(riffSize));
  Id(b, form);
  Append(b, chunks);
  return b;
}

inline Bytes Zeros(std::size_t n, std::uint8_t v = 0) { return Bytes(n, v); }

inline Bytes ReadFile(const std::string& path) { return ReadFileBytes(path); }
inline void WriteFile(const std::string& path, const Bytes& b) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A whole WAV file: 'fmt ' with the payload, 'fact' with the frame count when given, 'data'.
inline Bytes WavFile(const Bytes& fmt, const Bytes& data, std::int64_t factFrames = -1) {
  Bytes chunks = Chunk("fmt ", fmt);
  if (factFrames >= 0) {
    Bytes frames;
    U32(frames, static_cast<std::uint32_t>(factFrames));
    Append(chunks, Chunk("fact", frames));
  }
  return Riff(chunks + Chunk("data", data));
}

// A PCM WAV file of interleaved samples of the type; WAVE_FORMAT_EXTENSIBLE for more than 2
// channels or for 24 and 32-bit integers, as writers do.
inline Bytes PcmWav(int channels, int rate, SampleType type, const Bytes& data) {
  const auto bits = static_cast<std::uint16_t>(8 * BytesPerSample(type));
  const auto block = static_cast<std::uint16_t>(channels * BytesPerSample(type));
  const bool isFloat = type == SampleType::F32 || type == SampleType::F64;
  const std::uint16_t tag = isFloat ? 3 : 1;
  const bool extensible = channels > 2 || type == SampleType::S24 || type == SampleType::S32;
  const auto ch = static_cast<std::uint16_t>(channels);
  const auto r = static_cast<std::uint32_t>(rate);
  if (!extensible) return WavFile(Fmt(tag, ch, r, block, bits, true), data);
  const std::uint32_t mask = channels == 6 ? 0x3F : channels == 2 ? 0x3 : 0x4;
  return WavFile(Fmt(0xFFFE, ch, r, block, bits, true, ExtensibleExtra(bits, mask, tag)), data);
}

}  // namespace wavetest
