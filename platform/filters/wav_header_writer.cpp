#include "filters/wav_header_writer.h"

#include <algorithm>
#include <limits>

#include "dshow/errors.h"
#include "com/le_bytes.h"
#include "filters/metadata_chunks.h"

namespace {

void Put4cc(std::vector<BYTE>& v, const char (&id)[5]) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<BYTE>(id[i]));
}
void Put32(std::vector<BYTE>& v, std::uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<BYTE>(x >> (8 * i)));
}
WavHeaderPatch Patch32(std::uint64_t offset, std::uint32_t value) {
  WavHeaderPatch p{offset, std::vector<BYTE>(4)};
  le::Write32(p.bytes.data(), value);
  return p;
}

}  // namespace

HRESULT WavHeaderWriter::Init(const BYTE* format, std::size_t size) {
  if (format == nullptr) return E_POINTER;
  if (size < 16) return SFX_E_FMT_TOO_SHORT;
  const WORD tag = le::Read16(format);
  // Plain PCM is written as the 16-byte PCMWAVEFORMAT; every other tag as WAVEFORMATEX with its
  // extra bytes, exactly as the input's type carries it.
  std::size_t fmtSize = 16;
  if (tag != 0x0001) {
    if (size < 18) return SFX_E_FMT_TOO_SHORT;
    const std::size_t cb = le::Read16(format + 16);
    if (18 + cb > size) return SFX_E_FMT_TOO_SHORT;
    fmtSize = 18 + cb;
  }
  format_.assign(format, format + fmtSize);
  reserve_ = true;
  metadata_.clear();
  Build();
  return S_OK;
}

void WavHeaderWriter::ReserveDs64(bool reserve) {
  reserve_ = reserve;
  if (!format_.empty()) Build();
}

void WavHeaderWriter::SetMetadata(std::vector<BYTE> chunks) {
  metadata_ = std::move(chunks);
  if (metadata_.size() & 1) metadata_.push_back(0);
  if (!format_.empty()) Build();
}

bool WavHeaderWriter::MayOutgrowRiff(std::uint64_t expectedDataBytes) const {
  const std::uint64_t half = limit_ / 2;
  return expectedDataBytes >= half || header_.size() > half - expectedDataBytes;
}

void WavHeaderWriter::Build() {
  const bool pcm = le::Read16(format_.data()) == 0x0001;
  header_.clear();
  Put4cc(header_, "RIFF");
  Put32(header_, 0);  // patched by Finish
  Put4cc(header_, "WAVE");
  if (reserve_) {
    Put4cc(header_, "JUNK");
    Put32(header_, kWavJunkPayload);
    header_.insert(header_.end(), kWavJunkPayload, 0);
  }
  Put4cc(header_, "fmt ");
  Put32(header_, static_cast<std::uint32_t>(format_.size()));
  header_.insert(header_.end(), format_.begin(), format_.end());
  if (format_.size() & 1) header_.push_back(0);
  factOffset_ = 0;
  if (!pcm) {
    Put4cc(header_, "fact");
    Put32(header_, 4);
    factOffset_ = header_.size();
    Put32(header_, 0);  // patched by Finish
  }
  metadataOffset_ = header_.size();
  header_.insert(header_.end(), metadata_.begin(), metadata_.end());
  Put4cc(header_, "data");
  dataSizeOffset_ = header_.size();
  Put32(header_, 0);  // patched by Finish
}

bool WavHeaderWriter::FitsRiff(std::uint64_t dataBytes) const {
  const std::uint64_t headerSize = header_.size();
  if (dataBytes > std::numeric_limits<std::uint64_t>::max() - headerSize - 1) return false;
  const std::uint64_t riffSize = headerSize + dataBytes + (dataBytes & 1) - 8;
  return riffSize <= limit_ && dataBytes <= limit_;
}

std::uint64_t WavHeaderWriter::AudioShift(std::uint64_t dataBytes) const {
  return header_.empty() || reserve_ || FitsRiff(dataBytes) ? 0 : kWavDs64Chunk;
}

HRESULT WavHeaderWriter::Finish(std::uint64_t dataBytes, std::uint64_t frames,
                                std::vector<WavHeaderPatch>* patches) const {
  if (patches == nullptr) return E_POINTER;
  patches->clear();
  if (header_.empty()) return E_UNEXPECTED;
  const std::uint32_t fact = static_cast<std::uint32_t>(std::min<std::uint64_t>(frames, 0xFFFFFFFFu));
  // Cue points and label lengths past the end, known only now: the same bytes, clamped.
  // A PCM file's length is its data in blocks; a compressed one's is the 'fact' count.
  const std::uint64_t blockAlign = std::max<std::uint64_t>(le::Read16(format_.data() + 12), 1);
  std::vector<BYTE> metadata = metadata_;
  ClampMetadataPositions(&metadata, factOffset_ != 0 ? frames : dataBytes / blockAlign);
  const bool clamped = metadata != metadata_;

  if (FitsRiff(dataBytes)) {
    if (clamped) patches->push_back(WavHeaderPatch{metadataOffset_, metadata});
    const std::uint64_t riffSize = header_.size() + dataBytes + (dataBytes & 1) - 8;
    patches->push_back(Patch32(4, static_cast<std::uint32_t>(riffSize)));
    patches->push_back(Patch32(dataSizeOffset_, static_cast<std::uint32_t>(dataBytes)));
    if (factOffset_ != 0) patches->push_back(Patch32(factOffset_, fact));
    return S_OK;
  }

  // RF64: the magic, 0xFFFFFFFF in the 32-bit sizes, and the real ones in 'ds64', which takes
  // the place of JUNK or, without it, the room that AudioShift made after WAVE.
  const std::uint64_t shift = AudioShift(dataBytes);
  const std::uint64_t headerSize = header_.size() + shift;
  if (dataBytes > std::numeric_limits<std::uint64_t>::max() - headerSize - 1) return SFX_E_OUTPUT_TOO_LARGE;
  const std::uint64_t riffSize = headerSize + dataBytes + (dataBytes & 1) - 8;
  std::vector<BYTE> ds64(kWavDs64Chunk, 0);
  BYTE* d = ds64.data();
  d[0] = 'd', d[1] = 's', d[2] = '6', d[3] = '4';
  le::Write32(d + 4, kWavJunkPayload);
  le::Write64(d + 8, riffSize);
  le::Write64(d + 16, dataBytes);
  le::Write64(d + 24, frames);
  le::Write32(d + 32, 0);  // no table
  patches->push_back(WavHeaderPatch{0, {'R', 'F', '6', '4', 0xFF, 0xFF, 0xFF, 0xFF}});
  if (shift == 0) {
    if (clamped) patches->push_back(WavHeaderPatch{metadataOffset_, metadata});
    patches->push_back(WavHeaderPatch{12, std::move(ds64)});
    patches->push_back(Patch32(dataSizeOffset_, 0xFFFFFFFFu));
    if (factOffset_ != 0) patches->push_back(Patch32(factOffset_, fact));
    return S_OK;
  }
  // The whole header again, 'ds64' inserted after WAVE: the old one from byte 12 on was moved
  // up with the audio, and is overwritten here.
  WavHeaderPatch rest{12, std::move(ds64)};
  rest.bytes.insert(rest.bytes.end(), header_.begin() + 12, header_.end());
  std::copy(metadata.begin(), metadata.end(),
            rest.bytes.begin() + static_cast<std::ptrdiff_t>(shift - 12 + metadataOffset_));
  le::Write32(rest.bytes.data() + shift - 12 + dataSizeOffset_, 0xFFFFFFFFu);
  if (factOffset_ != 0) le::Write32(rest.bytes.data() + shift - 12 + factOffset_, fact);
  patches->push_back(std::move(rest));
  return S_OK;
}
