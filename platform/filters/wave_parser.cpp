#include "filters/wave_parser.h"

#include <algorithm>
#include <optional>

#include "com/com_boundary.h"
#include "dshow/errors.h"
#include "com/le_bytes.h"
#include "filters/wave_metadata_reader.h"

namespace {

// IByteSource over a file source's IAsyncReader.
class CAsyncReaderByteSource final : public IByteSource {
 public:
  explicit CAsyncReaderByteSource(IAsyncReader* reader) : reader_(reader) {
    LONGLONG total = 0, available = 0;
    if (SUCCEEDED(reader_->Length(&total, &available)) && total > 0) size_ = static_cast<std::uint64_t>(total);
  }
  HRESULT ReadAt(std::uint64_t offset, void* buf, std::size_t len, std::size_t* got) override {
    *got = 0;
    if (offset >= size_) return S_OK;
    // SyncRead says only "short" at the end, so ask for no more than the file holds.
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>({len, size_ - offset, 0x7FFFFFFF}));
    const HRESULT hr = reader_->SyncRead(static_cast<LONGLONG>(offset), static_cast<LONG>(n), static_cast<BYTE*>(buf));
    if (FAILED(hr)) return hr;
    if (hr == S_FALSE) return SFX_E_SOURCE_READ;  // shorter than its length said: changed under us
    *got = n;
    return S_OK;
  }
  std::uint64_t Size() override { return size_; }

 private:
  IAsyncReader* reader_;  // weak: the caller holds it for the parse
  std::uint64_t size_ = 0;
};

constexpr std::size_t kMaxSampleBytes = 64 * 1024;
constexpr LONGLONG kUnitsPerSecond = 10'000'000;

// The time of a position in 100 ns units, without overflowing for long files.
REFERENCE_TIME TimeOf(std::uint64_t units, std::uint64_t perSecond) {
  if (perSecond == 0) return 0;
  return static_cast<REFERENCE_TIME>((units / perSecond) * kUnitsPerSecond +
                                     (units % perSecond) * kUnitsPerSecond / perSecond);
}

// The 'fact' count, unless the data contradicts it: a 'fact' of 0 before data is a placeholder
// that its writer never filled in, not a length to cut the audio at.
std::optional<std::uint64_t> TrustedFact(const WaveStreamInfo& info) {
  if (!info.factFrames || (*info.factFrames == 0 && info.dataLength > 0)) return std::nullopt;
  return info.factFrames;
}

}  // namespace

// ---- output pin

CWaveParserOutputPin::CWaveParserOutputPin(CWaveParser* filter) : WithInterfaces(filter, u"output"), parser_(filter) {}

bool CWaveParserOutputPin::StreamType(CMediaType* mt) { return parser_->OutputType(mt); }

HRESULT CWaveParserOutputPin::GetStreamFrames(LONGLONG* pFrames) {
  if (pFrames == nullptr) return E_POINTER;
  *pFrames = 0;
  WaveStreamInfo info;
  if (!parser_->StreamInfo(&info)) return S_FALSE;
  const std::optional<std::uint64_t> fact = TrustedFact(info);
  if (!fact) return S_FALSE;
  *pFrames = static_cast<LONGLONG>(std::min<std::uint64_t>(*fact, 0x7FFFFFFFFFFFFFFF));
  return S_OK;
}

HRESULT CWaveParserOutputPin::Unwanted(HRESULT hr) {
  WaveStreamInfo info;
  return parser_->StreamInfo(&info) && info.compressed ? SfxCompressedSource(info.formatTag) : hr;
}

HRESULT CWaveParserOutputPin::GetStreamDuration(LONGLONG* pDuration) {
  if (pDuration == nullptr) return E_POINTER;
  *pDuration = 0;
  WaveStreamInfo info;
  if (!parser_->StreamInfo(&info)) return S_FALSE;
  constexpr unsigned __int128 kUnitsPerSecond = 10000000;
  unsigned __int128 units = 0;
  if (!info.compressed && info.samplesPerSec != 0) {
    units = static_cast<unsigned __int128>(info.Frames()) * kUnitsPerSecond / info.samplesPerSec;
  } else if (info.factFrames && *info.factFrames != 0 && info.samplesPerSec != 0) {
    units = static_cast<unsigned __int128>(*info.factFrames) * kUnitsPerSecond / info.samplesPerSec;
  } else {
    constexpr std::size_t kAvgBytesAt = 8;  // nAvgBytesPerSec in the format block
    const std::uint32_t avg = info.format.size() >= kAvgBytesAt + 4 ? le::Read32(&info.format[kAvgBytesAt]) : 0;
    if (avg == 0) return S_FALSE;
    units = static_cast<unsigned __int128>(info.dataLength) * kUnitsPerSecond / avg;
  }
  *pDuration = static_cast<LONGLONG>(std::min<unsigned __int128>(units, 0x7FFFFFFFFFFFFFFF));
  return S_OK;
}

// ---- filter

CWaveParser::CWaveParser()
    : CPushSourceFilter(CLSID_WAVEParser), input_(this, u"input pin", MEDIASUBTYPE_WAVE), output_(this) {}

CWaveParser::~CWaveParser() { StopStreaming(); }

CBasePin* CWaveParser::GetPin(int n) {
  if (n == 0) return &input_;
  if (n == 1) return &output_;
  return nullptr;
}

HRESULT CWaveParser::OnReaderConnected(ComPtr<IAsyncReader> reader) {
  return ComBoundary([&] {
    WaveStreamInfo info;
    CAsyncReaderByteSource source(reader.Get());
    const HRESULT hr = ParseWaveHeader(source, &info);
    if (FAILED(hr)) return hr;
    // Metadata never fails the audio: whatever cannot be read is left out.
    StreamMetadata metadata;
    if (FAILED(ReadWaveMetadata(source, info, &metadata))) metadata = StreamMetadata{};
    std::lock_guard lock(lock_);
    reader_ = std::move(reader);
    info_ = std::move(info);
    metadata_ = std::move(metadata);
    parsed_ = true;
    return S_OK;
  });
}

void CWaveParser::OnReaderDisconnected() {
  ComPtr<IAsyncReader> old;  // released after the lock
  std::lock_guard lock(lock_);
  old = std::move(reader_);
  info_ = WaveStreamInfo{};
  metadata_ = StreamMetadata{};
  parsed_ = false;
}

HRESULT CWaveParser::SourceMetadata(int n, StreamMetadata* out) {
  if (n != 0) return S_FALSE;
  std::lock_guard lock(lock_);
  *out = metadata_;  // also when empty: the destination then writes only its own ISFT
  return S_OK;
}

bool CWaveParser::StreamInfo(WaveStreamInfo* info) const {
  std::lock_guard lock(lock_);
  if (!parsed_) return false;
  *info = info_;
  return true;
}

bool CWaveParser::OutputType(CMediaType* mt) const {
  std::lock_guard lock(lock_);
  if (!parsed_) return false;
  mt->Clear();
  mt->majortype = MEDIATYPE_Audio;
  mt->subtype = info_.subtype;
  mt->formattype = FORMAT_WaveFormatEx;
  mt->bFixedSizeSamples = info_.compressed ? FALSE : TRUE;
  mt->lSampleSize = info_.compressed ? 0 : info_.blockAlign;
  return SUCCEEDED(mt->SetFormat(info_.format.data(), static_cast<ULONG>(info_.format.size())));
}

// A run: whole frames from the data chunk, 64 KiB a sample (at least one frame), then end of
// stream. A read error ends the stream with EC_ERRORABORT and no end of stream. Large samples
// keep the reads and the File Writer's writes few: at a tenth of a second a sample, 44.1 kHz
// stereo made 17.6 KB reads and writes whose per-call cost was a quarter of a PCM encode.
HRESULT CWaveParser::BeginStream(std::vector<REFERENCE_TIME>* durations) {
  {
    std::lock_guard lock(lock_);
    run_.reader = reader_;
    run_.info = info_;
  }
  if (!run_.reader) return VFW_E_NOT_CONNECTED;
  const WaveStreamInfo& info = run_.info;
  run_.perSample = std::max<std::uint64_t>(info.readUnit, kMaxSampleBytes);
  run_.perSample -= run_.perSample % info.readUnit;
  run_.byteRate = info.format.size() >= 12 ? le::Read32(info.format.data() + 8) : 0;
  run_.pos = info.dataOffset;
  run_.end = info.dataOffset + info.dataLength;
  run_.pendingError = S_OK;
  // The stream's times up front, so that downstream can plan for its length.
  const REFERENCE_TIME duration = !info.compressed    ? TimeOf(info.Frames(), info.samplesPerSec)
                                  : TrustedFact(info) ? TimeOf(*TrustedFact(info), info.samplesPerSec)
                                                      : TimeOf(info.dataLength, run_.byteRate);
  (*durations)[0] = duration;
  if (IsSourceShort(static_cast<long long>(info.dataLength), static_cast<long long>(info.dataDeclared),
                    static_cast<long long>(info.readUnit) - 1)) {
    // Converted all the same; the application may want to say so.
    const REFERENCE_TIME declared = info.compressed ? TimeOf(info.dataDeclared, run_.byteRate)
                                                    : TimeOf(info.dataDeclared / info.blockAlign, info.samplesPerSec);
    NotifyEvent(EC_SFX_SOURCE_SHORT, duration, declared);
  }
  return S_OK;
}

void CWaveParser::EndStream() { run_ = Run{}; }

void CWaveParser::SetTimes(SourceSample* sample, std::uint64_t from, std::uint64_t to) const {
  const WaveStreamInfo& info = run_.info;
  if (info.compressed) {
    sample->SetTimes(TimeOf(from, run_.byteRate), TimeOf(to, run_.byteRate));
    return;
  }
  const std::uint64_t block = info.blockAlign;
  sample->SetTimes(TimeOf(from / block, info.samplesPerSec), TimeOf(to / block, info.samplesPerSec));
  sample->SetMediaTimes(static_cast<LONGLONG>(from / block), static_cast<LONGLONG>(to / block));
}

HRESULT CWaveParser::FillSample(SourceSample* sample) {
  if (FAILED(run_.pendingError)) return run_.pendingError;
  if (run_.pos >= run_.end) return S_FALSE;
  const std::uint64_t want = std::min(run_.perSample, run_.end - run_.pos);
  BYTE* buf = nullptr;
  HRESULT hr = sample->Allocate(0, static_cast<LONG>(want), &buf);
  if (FAILED(hr)) return hr;
  hr = run_.reader->SyncRead(static_cast<LONGLONG>(run_.pos), static_cast<LONG>(want), buf);
  if (FAILED(hr)) return hr;
  std::uint64_t got = want;
  if (hr == S_FALSE) {
    // The file shrank while we read it: deliver the whole frames still there, then fail.
    LONGLONG total = 0, available = 0;
    got = SUCCEEDED(run_.reader->Length(&total, &available)) && static_cast<std::uint64_t>(total) > run_.pos
              ? std::min<std::uint64_t>(want, static_cast<std::uint64_t>(total) - run_.pos)
              : 0;
    got -= got % run_.info.readUnit;
    run_.pendingError = SFX_E_SOURCE_READ;
  }
  const std::uint64_t from = run_.pos - run_.info.dataOffset;
  SetTimes(sample, from, from + got);
  sample->SetLength(static_cast<LONG>(got));
  run_.pos += got;
  return S_OK;
}

HRESULT CreateWaveParser(REFIID iid, void** ppv) { return CreateComInstance<CWaveParser>(iid, ppv); }
