// Helpers for the WAVE tests: WAV bytes built field by field, temporary folders, and running
// the command-line tools that write and read real files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace wavetest {

using Bytes = std::vector<std::uint8_t>;

inline void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
// Concatenation, for building files from chunks.
inline Bytes operator+(Bytes a, const Bytes& b) {
  Append(a, b);
  return a;
}
inline void Id(Bytes& b, const char* id) { b.insert(b.end(), id, id + 4); }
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
                             const Bytes& tail = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}) {
  Bytes b;
  U16(b, validBits);
  U32(b, mask);
  U32(b, subTag);
  Append(b, tail);
  return b;
}

// "RIFF" size "WAVE" + chunks; riffSize -1 means the true one.
inline Bytes Riff(const Bytes& chunks, std::int64_t riffSize = -1, const char* magic = "RIFF", const char* form = "WAVE") {
  Bytes b;
  Id(b, magic);
  U32(b, riffSize < 0 ? static_cast<std::uint32_t>(chunks.size() + 4) : static_cast<std::uint32_t>(riffSize));
  Id(b, form);
  Append(b, chunks);
  return b;
}

inline Bytes Zeros(std::size_t n, std::uint8_t v = 0) { return Bytes(n, v); }

// A fresh temporary folder, removed with everything in it at the end of its scope.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "sfx-filters-XXXXXX").string();
    if (char* p = mkdtemp(tmpl.data())) path_ = p;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline Bytes ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}
inline void WriteFile(const std::string& path, const Bytes& b) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Runs a shell command; its standard output, and whether it exited with 0.
inline bool RunTool(const std::string& cmd, std::string* out = nullptr) {
  FILE* p = popen((cmd + " 2>/dev/null").c_str(), "r");
  if (p == nullptr) return false;
  std::string text;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  const int rc = pclose(p);
  if (out) *out = text;
  return rc == 0;
}

inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') q += "'\\''";
    else q += c;
  }
  return q + "'";
}

}  // namespace wavetest
