// libFuzzer target: the WAV destination filter's header finishing, for arbitrary format blocks
// and sizes. The input is a data size, a frame count and an RF64 limit (8 bytes each), then a
// format block. Whatever Init accepts must give a header that keeps the block, patches that
// stay inside it, and finished sizes that say exactly what was asked: RIFF below the limit,
// RF64 with 'ds64' above it; the classic layout gives the same header after its audio moved.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "filters/byte_source.h"
#include "com/le_bytes.h"
#include "filters/wav_header_writer.h"
#include "filters/wave_header_parser.h"

namespace {
std::uint64_t Take64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 24) return 0;
  // Sizes near 2^64 are the interesting ones, but so are small ones: the fuzzer picks both.
  const std::uint64_t dataBytes = Take64(data);
  const std::uint64_t frames = Take64(data + 8);
  const std::uint64_t askedLimit = Take64(data + 16);
  // The writer never lets 32-bit sizes wrap: a larger limit is the RIFF maximum.
  const std::uint64_t limit = askedLimit < WavHeaderWriter::kMaxRiffSize ? askedLimit : WavHeaderWriter::kMaxRiffSize;
  const std::uint8_t* format = data + 24;
  const std::size_t formatSize = size - 24;

  WavHeaderWriter writer;
  if (FAILED(writer.Init(format, formatSize))) return 0;
  writer.SetRf64Limit(askedLimit);
  std::vector<std::uint8_t> header = writer.Header();
  if (header.size() != writer.DataOffset() || header.size() < 44 + kWavJunkPayload) std::abort();
  if (std::memcmp(header.data(), "RIFF", 4) != 0 || std::memcmp(header.data() + 8, "WAVE", 4) != 0) std::abort();
  // The format block, as given, right after "fmt " and its size.
  const std::size_t fmtAt = 12 + 8 + kWavJunkPayload;
  const std::uint32_t fmtSize = le::Read32(header.data() + fmtAt + 4);
  if (std::memcmp(header.data() + fmtAt, "fmt ", 4) != 0 || fmtSize > formatSize ||
      std::memcmp(header.data() + fmtAt + 8, format, fmtSize) != 0)
    std::abort();

  std::vector<WavHeaderPatch> patches;
  const HRESULT hr = writer.Finish(dataBytes, frames, &patches);
  if (FAILED(hr)) {
    // Only sizes that no 64-bit RIFF size can hold are refused.
    if (dataBytes < (std::uint64_t{1} << 63)) std::abort();
    return 0;
  }
  for (const WavHeaderPatch& p : patches) {
    if (p.offset > header.size() || p.bytes.size() > header.size() - p.offset) std::abort();
    std::memcpy(header.data() + p.offset, p.bytes.data(), p.bytes.size());
  }
  const std::uint64_t riffSize = header.size() + dataBytes + (dataBytes & 1) - 8;
  const bool rf64 = std::memcmp(header.data(), "RF64", 4) == 0;
  if (rf64 != (riffSize > limit || dataBytes > limit)) std::abort();
  const std::uint32_t dataField = le::Read32(header.data() + header.size() - 4);
  if (rf64) {
    if (std::memcmp(header.data() + 12, "ds64", 4) != 0) std::abort();
    if (le::Read64(header.data() + 20) != riffSize || le::Read64(header.data() + 28) != dataBytes ||
        le::Read64(header.data() + 36) != frames || dataField != 0xFFFFFFFFu)
      std::abort();
  } else {
    if (le::Read32(header.data() + 4) != riffSize || dataField != dataBytes) std::abort();
  }

  // A small finished file parses back to its data offset and length, when its format is one
  // the parser reads at all.
  if (dataBytes <= 4096) {
    std::vector<std::uint8_t> file = header;
    file.resize(file.size() + dataBytes + (dataBytes & 1), 0);
    CMemoryByteSource src(file.data(), file.size());
    WaveStreamInfo info;
    if (SUCCEEDED(ParseWaveHeader(src, &info))) {
      if (info.dataOffset != header.size() || info.dataTruncated) std::abort();
      if (info.dataLength != dataBytes - dataBytes % info.readUnit) std::abort();
    }
  }

  // The classic layout ('fmt ' at byte 12), finished the same way: past the limit the audio
  // moves up by one 'ds64' chunk and the rewritten header says the same sizes.
  WavHeaderWriter classic;
  if (FAILED(classic.Init(format, formatSize))) std::abort();
  classic.SetRf64Limit(askedLimit);
  classic.ReserveDs64(false);
  std::vector<std::uint8_t> small = classic.Header();
  if (small.size() + kWavDs64Chunk != writer.Header().size() || std::memcmp(small.data() + 12, "fmt ", 4) != 0)
    std::abort();
  // The smaller header may still fit where the reserved one did not, never the other way.
  const std::uint64_t shift = classic.AudioShift(dataBytes);
  if (shift != 0 && (shift != kWavDs64Chunk || !rf64)) std::abort();
  if (FAILED(classic.Finish(dataBytes, frames, &patches))) std::abort();
  small.resize(small.size() + shift);
  for (const WavHeaderPatch& p : patches) {
    if (p.offset > small.size() || p.bytes.size() > small.size() - p.offset) std::abort();
    std::memcpy(small.data() + p.offset, p.bytes.data(), p.bytes.size());
  }
  // With the move, the classic file's header is the reserved one's, byte for byte.
  if (shift != 0 && small != header) std::abort();
  return 0;
}
