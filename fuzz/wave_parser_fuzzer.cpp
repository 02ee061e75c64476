// libFuzzer target: the WAVE header parser over arbitrary bytes, read from memory through the
// same byte-source interface the parser filter uses. A parsed header is also rewritten with the
// WAV header writer and parsed again, which must give the same format. The metadata chunks are
// read too, turned into the chunks of an output at another rate, and read back from that file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "filters/byte_source.h"
#include "filters/metadata_chunks.h"
#include "filters/wav_header_writer.h"
#include "filters/wave_header_parser.h"
#include "filters/wave_metadata_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CMemoryByteSource src(data, size);
  WaveStreamInfo info;
  if (FAILED(ParseWaveHeader(src, &info))) return 0;

  // What the parser promises.
  // Whole read units: blocks, or bytes for a compressed stream of self-delimiting frames.
  if (info.blockAlign == 0 || info.readUnit == 0 || info.dataLength % info.readUnit != 0) std::abort();
  if (info.dataOffset > size || info.dataLength > size - info.dataOffset) std::abort();
  if (info.format.size() < 18) std::abort();
  const std::size_t cb = info.format[16] | (info.format[17] << 8);
  if (info.format.size() != 18 + cb) std::abort();

  // The metadata: never more than the bound, and only what the chunks' sizes hold.
  StreamMetadata meta;
  if (FAILED(ReadWaveMetadata(src, info, &meta))) std::abort();
  if (meta.bext.size() + meta.adtl.size() + meta.ixml.size() + meta.id3.size() > kMaxStreamMetadataBytes) std::abort();
  if (!meta.bext.empty() && meta.bext.size() < 602) std::abort();
  std::vector<std::uint8_t> format = info.format;
  format[4] = 0x40, format[5] = 0x1F, format[6] = 0, format[7] = 0;  // 8 kHz: positions rescale
  const std::vector<std::uint8_t> chunks = MetadataChunks(meta, format.data(), format.size(), "sonafex fuzz");
  if (chunks.size() & 1) std::abort();

  // Round trip through the writer, the metadata in front of the audio.
  WavHeaderWriter writer;
  if (FAILED(writer.Init(info.format.data(), info.format.size()))) std::abort();
  writer.SetMetadata(chunks);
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
  if (info2.dataLength != audio - audio % info.readUnit) std::abort();
  StreamMetadata meta2;
  if (FAILED(ReadWaveMetadata(again, info2, &meta2))) std::abort();
  if (meta2.cues.size() != meta.cues.size() || meta2.ixml != meta.ixml || meta2.id3 != meta.id3) std::abort();
  return 0;
}
