// libFuzzer target: the WAVE header parser over arbitrary bytes, read from memory through the
// same byte-source interface the parser filter uses. A parsed header is also rewritten with the
// WAV header writer and parsed again, which must give the same format.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "filters/byte_source.h"
#include "filters/wav_header_writer.h"
#include "filters/wave_header_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CMemoryByteSource src(data, size);
  WaveStreamInfo info;
  if (FAILED(ParseWaveHeader(src, &info))) return 0;

  // What the parser promises.
  if (info.blockAlign == 0 || info.dataLength % info.blockAlign != 0) std::abort();
  if (info.dataOffset > size || info.dataLength > size - info.dataOffset) std::abort();
  if (info.format.size() < 18) std::abort();
  const std::size_t cb = info.format[16] | (info.format[17] << 8);
  if (info.format.size() != 18 + cb) std::abort();

  // Round trip through the writer.
  CWavHeaderWriter writer;
  if (FAILED(writer.Init(info.format.data(), info.format.size()))) std::abort();
  std::vector<std::uint8_t> file = writer.Header();
  const std::size_t audio = static_cast<std::size_t>(info.dataLength < 4096 ? info.dataLength : 4096);
  file.insert(file.end(), data + info.dataOffset, data + info.dataOffset + audio);
  if (audio & 1) file.push_back(0);
  std::vector<WavHeaderPatch> patches;
  if (FAILED(writer.Finish(audio, audio / info.blockAlign, &patches))) std::abort();
  for (const auto& p : patches) {
    if (p.offset + p.bytes.size() > file.size()) std::abort();
    for (std::size_t i = 0; i < p.bytes.size(); ++i) file[p.offset + i] = p.bytes[i];
  }
  CMemoryByteSource again(file.data(), file.size());
  WaveStreamInfo info2;
  if (FAILED(ParseWaveHeader(again, &info2))) std::abort();
  if (info2.channels != info.channels || info2.samplesPerSec != info.samplesPerSec ||
      info2.blockAlign != info.blockAlign || info2.sampleTag != info.sampleTag)
    std::abort();
  if (info2.dataLength != audio - audio % info.blockAlign) std::abort();
  return 0;
}
