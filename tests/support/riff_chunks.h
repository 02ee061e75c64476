// The one walk over a RIFF file's chunks in the tests, and the one whole-file reader.
//
//   for (const RiffChunk& c : RiffChunks(ReadFileBytes(path)))
//     if (c.id == "data") frames = c.size / blockAlign;
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The whole file's bytes (empty when it cannot be read).
inline std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// One chunk: its id, where its payload starts in the bytes walked, the size its header states
// and the part of that the bytes hold.
struct RiffChunk {
  std::string id;
  std::size_t offset;
  std::uint32_t statedSize;
  std::size_t size;
};

// The chunks one after another from `from` (12: past a RIFF file's own header; 0: a list's
// payload), each followed by its pad byte when odd, up to the last whole chunk header. Bytes
// is any contiguous container of 8-bit values (a vector of bytes, a std::string).
template <class Bytes>
std::vector<RiffChunk> RiffChunks(const Bytes& b, std::size_t from = 12) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[i])); };
  std::vector<RiffChunk> chunks;
  for (std::size_t at = from; at + 8 <= b.size();) {
    RiffChunk c;
    c.id.assign(reinterpret_cast<const char*>(&b[at]), 4);
    c.statedSize = byte(at + 4) | byte(at + 5) << 8 | byte(at + 6) << 16 | byte(at + 7) << 24;
    c.offset = at + 8;
    c.size = std::min<std::size_t>(c.statedSize, b.size() - c.offset);
    chunks.push_back(c);
    at = c.offset + c.statedSize + (c.statedSize & 1);
  }
  return chunks;
}
