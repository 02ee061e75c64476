/*
 * Makes WAV sources, through sox or byte by byte, and inspects files around a job by hashing,
 * parsing or decoding them. FingerprintOf feeds byte ranges to HashRange, which chains Fnv over
 * them. DishonestDestination hands a FileByteSource to ParseWaveHeader, then compares the sizes
 * the header states with the size lstat gave. The functions share no state. Those that return a
 * result report failure in it, as false, text or default values, so callers have to test it.
 */
#include "hardening_files.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "filters/byte_source.h"
#include "filters/wave_header_parser.h"
#include "process_runner.h"
#include "wav_builder.h"

namespace hardening {

namespace {

// 1 MiB. Files of up to four times this are hashed whole; a larger one only at its two ends, which
// keeps sparse files of several GiB quick to fingerprint.
constexpr std::uint64_t kHashedEnds = 1u << 20;

std::uint64_t Fnv(std::uint64_t h, const unsigned char* p, std::size_t n) {
  // XOR before multiply is the FNV-1a order. The product wraps modulo 2^64, which is defined for
  // unsigned types. Taking h as a parameter lets one hash run on over several buffers.
  for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

std::uint64_t HashRange(int fd, std::uint64_t from, std::uint64_t to, std::uint64_t h) {
  std::vector<unsigned char> buf(1 << 16);
  while (from < to) {
    const ssize_t n = ::pread(fd, buf.data(), std::min<std::uint64_t>(buf.size(), to - from), static_cast<off_t>(from));
    // Both an error and an early end of file stop the loop, so the hash then covers only the bytes
    // read so far.
    if (n <= 0) break;
    h = Fnv(h, buf.data(), static_cast<std::size_t>(n));
    from += static_cast<std::uint64_t>(n);
  }
  return h;
}

// The parser's byte source over a file.
class FileByteSource final : public IByteSource {
 public:
  // The descriptor is borrowed: the caller keeps it open while the source is in use and closes it.
  // If fstat fails, the size stays 0.
  explicit FileByteSource(int fd) : fd_(fd) {
    struct stat st {};
    if (::fstat(fd, &st) == 0) size_ = static_cast<std::uint64_t>(st.st_size);
  }
  // Loops because pread may return fewer bytes than asked. Reaching the end of the file is still
  // S_OK with *got below len, so callers detect a short read from *got, not from the result.
  HRESULT ReadAt(std::uint64_t offset, void* buf, std::size_t len, std::size_t* got) override {
    *got = 0;
    while (*got < len) {
      const ssize_t n = ::pread(fd_, static_cast<char*>(buf) + *got, len - *got, static_cast<off_t>(offset + *got));
      if (n < 0) return E_FAIL;
      if (n == 0) break;
      *got += static_cast<std::size_t>(n);
    }
    return S_OK;
  }
  std::uint64_t Size() override { return size_; }

 private:
  int fd_;
  std::uint64_t size_ = 0;
};

}  // namespace

Fingerprint FingerprintOf(const std::string& path) {
  Fingerprint f;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return f;
  f.exists = true;
  f.type = static_cast<int>(st.st_mode & S_IFMT);
  f.inode = static_cast<std::uint64_t>(st.st_ino);
  f.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  // Anything but a regular file returns before the open, since opening a FIFO for reading would
  // block until a writer came. Size and hash stay 0 for these.
  if (!S_ISREG(st.st_mode)) return f;
  f.size = static_cast<std::uint64_t>(st.st_size);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return f;
  std::uint64_t h = 14695981039346656037ull;
  if (f.size <= 4 * kHashedEnds) {
    h = HashRange(fd, 0, f.size, h);
  } else {
    h = HashRange(fd, 0, kHashedEnds, h);
    // Continues from the first range's hash, so both ends count. For a file of 1073741824 bytes
    // this covers offsets 1072693248 up to the end.
    h = HashRange(fd, f.size - kHashedEnds, f.size, h);
  }
  ::close(fd);
  f.hash = h;
  return f;
}

bool MakeTone(const std::string& path, int rate, int channels, int bits, double seconds) {
  // The path is quoted because it becomes part of a command string. A call with 8000, 1, 16 and
  // 0.25 gives "sox -n -r 8000 -c 1 -b 16", the path, then "synth 0.250000 sine 440".
  const std::string cmd = "sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " -b " +
                          std::to_string(bits) + " " + ShellQuote(path) + " synth " + std::to_string(seconds) +
                          " sine 440";
  return RunTool(cmd);
}

using wavetest::operator+;

void MakeHostileFloatWav(const std::string& path, int bits) {
  constexpr int kRate = 44100, kFrames = kRate * 4 / 10, kChannels = 2;
  wavetest::Bytes data;
  for (int i = 0; i < kFrames * kChannels; ++i) {
    // The integer division gives both samples of a frame the same phase. There are 17640 frames,
    // so i runs to 35279.
    double x = 0.5 * std::sin(2 * 3.14159265358979323846 * 440.0 * (i / kChannels) / kRate);
    // The remainders differ, so samples 0 to 4 are NaN, +infinity, -infinity, 1e30 and -7 in turn.
    // The strides are odd, so each kind lands in both channels. Where two conditions meet, the
    // later line wins.
    if (i % 997 == 0) x = std::numeric_limits<double>::quiet_NaN();
    if (i % 1999 == 1) x = std::numeric_limits<double>::infinity();
    if (i % 2999 == 2) x = -std::numeric_limits<double>::infinity();
    if (i % 1501 == 3) x = 1e30;
    if (i % 1601 == 4) x = -7.0;
    std::uint8_t bytes[8];
    if (bits == 32) {
      // 1e30 is within float's range, so it stays finite here and tests clipping rather than
      // infinity.
      const float f = static_cast<float>(x);
      std::memcpy(bytes, &f, 4);
    } else {
      std::memcpy(bytes, &x, 8);
    }
    data.insert(data.end(), bytes, bytes + bits / 8);
  }
  const auto block = static_cast<std::uint16_t>(kChannels * bits / 8);
  wavetest::WriteFile(path, wavetest::Riff(wavetest::Chunk("fmt ", wavetest::Fmt(3, kChannels, kRate, block,
                                                                                 static_cast<std::uint16_t>(bits))) +
                                           wavetest::Chunk("data", data)));
}

void MakeShortWav(const std::string& path, std::uint32_t frames, std::uint32_t declaredFrames) {
  // The chunk's declared size is passed apart from its contents: 13600 frames with 4800000
  // declared gives 27200 bytes present and 9600000 stated. Both products are computed in wider
  // types, so large counts do not wrap at 32 bits.
  wavetest::WriteFile(path, wavetest::Riff(wavetest::Chunk("fmt ", wavetest::Fmt(1, 1, 8000, 2, 16)) +
                                           wavetest::Chunk("data", wavetest::Zeros(2 * std::size_t{frames}),
                                                           2 * std::int64_t{declaredFrames})));
}

DecodedLevel DecodeLevel(const std::string& path) {
  DecodedLevel level;
  const ProcessResult r = RunProcess({"ffmpeg", "-v", "error", "-i", path, "-f", "f32le", "-ac", "1", "-"});
  // A failed decode returns the defaults, where finite is true, so callers must check samples
  // before trusting finite.
  if (r.status != 0) return level;
  double sum = 0;
  for (std::size_t i = 0; i + 4 <= r.out.size(); i += 4) {
    float x;
    std::memcpy(&x, r.out.data() + i, 4);
    ++level.samples;
    // Non-finite samples are counted but kept out of the sum and the peak, as a single NaN would
    // turn the whole sum into NaN.
    if (!std::isfinite(x)) {
      level.finite = false;
      continue;
    }
    sum += static_cast<double>(x) * x;
    level.peak = std::max(level.peak, std::fabs(static_cast<double>(x)));
  }
  if (level.samples > 0) level.rms = std::sqrt(sum / static_cast<double>(level.samples));
  return level;
}

bool MakeSparseWav(const std::string& path, int rate, int channels, int bits, std::uint64_t dataBytes, bool rf64) {
  using namespace wavetest;
  // Bits are rounded up to whole bytes per sample: 24-bit stereo gives 6, and 12-bit stereo gives
  // 4.
  const auto block = static_cast<std::uint16_t>(channels * ((bits + 7) / 8));
  // Everything after the first 8 bytes of the file: "WAVE", the optional 'ds64' chunk (8 + 28),
  // 'fmt ' (8 + 16), the data chunk's header and the data. That is 36 + dataBytes for RIFF and 72
  // + dataBytes for RF64.
  const std::uint64_t riffSize = 4 + (rf64 ? 8 + 28 : 0) + 8 + 16 + 8 + dataBytes;
  Bytes chunks;
  if (rf64) {
    Bytes ds64;
    U64(ds64, riffSize);
    U64(ds64, dataBytes);
    U64(ds64, dataBytes / block);
    U32(ds64, 0);  // no table
    chunks = Chunk("ds64", ds64);
  }
  Append(chunks, Chunk("fmt ", Fmt(1, static_cast<std::uint16_t>(channels), static_cast<std::uint32_t>(rate), block,
                                   static_cast<std::uint16_t>(bits))));
  // The data chunk's header only: its bytes are the file's hole.
  Append(chunks, Chunk("data", {}, rf64 ? 0xFFFFFFFF : static_cast<std::int64_t>(dataBytes)));
  // In RF64 the 32-bit size fields hold 0xFFFFFFFF, which sends readers to 'ds64' for the real
  // sizes.
  const Bytes h = Riff(chunks, rf64 ? 0xFFFFFFFF : static_cast<std::int64_t>(riffSize), rf64 ? "RF64" : "RIFF");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // ftruncate extends the file past the header, and the range never written reads back as zeros.
  bool ok = ::write(fd, h.data(), h.size()) == static_cast<ssize_t>(h.size()) &&
            ::ftruncate(fd, static_cast<off_t>(h.size() + dataBytes)) == 0;
  // close comes first in the expression so that it runs even after a failed write.
  ok = ::close(fd) == 0 && ok;
  return ok;
}

std::string DishonestDestination(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return "";  // gone
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "cannot be opened";
  FileByteSource source(fd);
  WaveStreamInfo info;
  const HRESULT hr = ParseWaveHeader(source, &info);
  // The sizes the header states, read field by field: a header left with placeholder sizes (0
  // or 0xFFFFFFFF) still parses, because the parser then reads "to the end".
  unsigned char head[36] = {};
  unsigned char dataSize[4] = {};
  std::size_t got = 0;
  // 36 bytes reach through the 12-byte RIFF header, the 8-byte 'ds64' chunk header and its first
  // two 8-byte sizes.
  source.ReadAt(0, head, sizeof head, &got);
  // The data chunk's size field is the 4 bytes just before its contents. dataOffset is used only
  // after a successful parse.
  if (SUCCEEDED(hr)) source.ReadAt(info.dataOffset - 4, dataSize, sizeof dataSize, &got);
  ::close(fd);
  if (FAILED(hr)) return "not a WAV file the parser reads";
  // Builds a little-endian number from its highest byte down: 24 00 00 00 in hex gives 36.
  auto le = [](const unsigned char* p, int n) {
    std::uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
  };
  const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
  std::uint64_t riff = le(head + 4, 4);
  std::uint64_t data = le(dataSize, 4);
  if (std::memcmp(head, "RF64", 4) == 0) {
    if (std::memcmp(head + 12, "ds64", 4) != 0) return "RF64 without ds64 first";
    riff = le(head + 20, 8);
    data = le(head + 28, 8);
  }
  // The RIFF size leaves out the 8 bytes of the tag and the size field itself.
  if (riff + 8 != size) return "RIFF size " + std::to_string(riff) + " for a file of " + std::to_string(size);
  const std::uint64_t end = info.dataOffset + data;
  // One byte beyond the data is accepted because RIFF pads chunks to even length: 13601 bytes at
  // offset 44 end at 13645 in a file of 13646.
  if (end != size && end + 1 != size)
    return "data of " + std::to_string(data) + " bytes at " + std::to_string(info.dataOffset) + " in a file of " +
           std::to_string(size);
  return "";
}

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // With the error code, a folder that cannot be opened yields an empty list instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) names.push_back(entry.path().filename());
  // Directory order is unspecified, and the tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

std::string ProbeStream(const std::string& path) {
  std::string out = RunProcess({"ffprobe", "-v", "error", "-count_packets", "-show_entries",
                                "stream=codec_name,sample_rate,duration_ts", "-of", "csv=p=0", path})
                        .out;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

}  // namespace hardening
