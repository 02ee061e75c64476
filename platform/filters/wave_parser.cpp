#include "filters/wave_parser.h"

#include <algorithm>
#include <optional>

#include "com/com_boundary.h"
#include "dshow/connect_errors.h"
#include "dshow/errors.h"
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

HRESULT CWaveParserOutputPin::CheckMediaType(const AM_MEDIA_TYPE* pmt) {
  if (pmt == nullptr) return E_POINTER;
  CMediaType mine;
  if (!parser_->OutputType(&mine)) return VFW_E_NOT_CONNECTED;
  return mine.MatchesExactly(*pmt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CWaveParserOutputPin::GetMediaType(int position, CMediaType* pmt) {
  if (pmt == nullptr) return E_POINTER;
  if (position != 0 || !parser_->OutputType(pmt)) return VFW_S_NO_MORE_ITEMS;
  return S_OK;
}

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

HRESULT CWaveParserOutputPin::Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) {
  const HRESULT hr = CBaseOutputPin::Connect(pReceivePin, pmt);
  if (FAILED(hr) && IsGenericConnectError(hr) && hr != VFW_E_ALREADY_CONNECTED && hr != VFW_E_NOT_STOPPED &&
      hr != VFW_E_INVALID_DIRECTION && hr != VFW_E_NO_TRANSPORT) {
    WaveStreamInfo info;
    if (parser_->StreamInfo(&info) && info.compressed) return SfxCompressedSource(info.formatTag);
  }
  return hr;
}

// ---- filter

CWaveParser::CWaveParser()
    : WithInterfaces(CLSID_WAVEParser), input_(this, u"input pin", MEDIASUBTYPE_WAVE), output_(this) {}

CWaveParser::~CWaveParser() { thread_.Stop(); }

CBasePin* CWaveParser::GetPin(int n) {
  if (n == 0) return &input_;
  if (n == 1) return &output_;
  return nullptr;
}

HRESULT CWaveParser::OnReaderConnected(ComPtr<IAsyncReader> reader) {
  try {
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
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

void CWaveParser::OnReaderDisconnected() {
  ComPtr<IAsyncReader> old;  // released after the lock
  std::lock_guard lock(lock_);
  old = std::move(reader_);
  info_ = WaveStreamInfo{};
  metadata_ = StreamMetadata{};
  parsed_ = false;
}

HRESULT CWaveParser::GetMetadata(StreamMetadata* out) {
  if (out == nullptr) return E_POINTER;
  try {
    std::lock_guard lock(lock_);
    *out = metadata_;
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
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

HRESULT CWaveParser::OnRun() {
  if (thread_.Running()) return S_OK;       // resumed from Paused
  if (!output_.IsConnected()) return S_OK;  // nothing to feed
  // A stream that throws (out of memory) ends as a failed one: an error event, no end of stream.
  return thread_.Start([this] {
    if (const HRESULT hr = ComBoundary([this] { Stream(); }); FAILED(hr)) NotifyEvent(EC_ERRORABORT, hr, 0);
  })
             ? S_OK
             : E_OUTOFMEMORY;
}

HRESULT CWaveParser::OnInactive() {
  thread_.Stop();
  return S_OK;
}

// The streaming thread: whole frames from the data chunk, 64 KiB a sample (at least one frame),
// then end of stream. A read error or a refused sample ends the stream with EC_ERRORABORT and
// no end of stream. Large samples keep the reads and the File Writer's writes few: at a tenth
// of a second a sample, 44.1 kHz stereo made 17.6 KB reads and writes whose per-call cost was
// a quarter of a PCM encode.
void CWaveParser::Stream() {
  ComPtr<IAsyncReader> reader;
  WaveStreamInfo info;
  {
    std::lock_guard lock(lock_);
    reader = reader_;
    info = info_;
  }
  if (!reader) return;
  const std::uint64_t block = info.blockAlign;
  const std::uint64_t unit = info.readUnit;
  std::uint64_t perSample = std::max<std::uint64_t>(unit, kMaxSampleBytes);
  perSample -= perSample % unit;
  // Times come from frames for PCM and float, from the byte rate for compressed data.
  const DWORD byteRate = info.format.size() >= 12
                             ? static_cast<DWORD>(info.format[8] | (info.format[9] << 8) | (info.format[10] << 16) |
                                                  (static_cast<DWORD>(info.format[11]) << 24))
                             : 0;

  const std::uint64_t end = info.dataOffset + info.dataLength;
  std::uint64_t pos = info.dataOffset;
  bool first = true;
  // The stream's times up front, so that downstream can plan for its length.
  const REFERENCE_TIME duration = !info.compressed    ? TimeOf(info.Frames(), info.samplesPerSec)
                                  : TrustedFact(info) ? TimeOf(*TrustedFact(info), info.samplesPerSec)
                                                      : TimeOf(info.dataLength, byteRate);
  // Advice for downstream's planning: a pin that refuses it refuses the first sample too.
  (void)output_.DeliverNewSegment(0, duration, 1.0);
  if (info.dataTruncated) {
    // Converted all the same; the application may want to say so.
    const REFERENCE_TIME declared =
        info.compressed ? TimeOf(info.dataDeclared, byteRate) : TimeOf(info.dataDeclared / block, info.samplesPerSec);
    NotifyEvent(EC_SFX_SOURCE_SHORT, duration, declared);
  }
  while (pos < end) {
    if (thread_.StopRequested()) return;
    const std::uint64_t want = std::min(perSample, end - pos);
    ComPtr<IMediaSample> sample;
    HRESULT hr = output_.GetDeliveryBuffer(static_cast<LONG>(want), &sample);
    BYTE* buf = nullptr;
    if (SUCCEEDED(hr)) hr = sample->GetPointer(&buf);
    if (FAILED(hr)) {
      NotifyEvent(EC_ERRORABORT, hr, 0);
      return;
    }
    hr = reader->SyncRead(static_cast<LONGLONG>(pos), static_cast<LONG>(want), buf);
    std::uint64_t got = want;
    bool shortened = false;
    if (hr == S_FALSE) {
      // The file shrank while we read it: deliver the whole frames still there, then fail.
      LONGLONG total = 0, available = 0;
      got = SUCCEEDED(reader->Length(&total, &available)) && static_cast<std::uint64_t>(total) > pos
                ? std::min<std::uint64_t>(want, static_cast<std::uint64_t>(total) - pos)
                : 0;
      got -= got % unit;
      shortened = true;
    } else if (FAILED(hr)) {
      NotifyEvent(EC_ERRORABORT, hr, 0);
      return;
    }
    if (got > 0) {
      const std::uint64_t from = pos - info.dataOffset;
      const std::uint64_t to = from + got;
      REFERENCE_TIME start, stop;
      if (info.compressed) {
        start = TimeOf(from, byteRate);
        stop = TimeOf(to, byteRate);
      } else {
        start = TimeOf(from / block, info.samplesPerSec);
        stop = TimeOf(to / block, info.samplesPerSec);
        LONGLONG mediaStart = static_cast<LONGLONG>(from / block), mediaStop = static_cast<LONGLONG>(to / block);
        sample->SetMediaTime(&mediaStart, &mediaStop);
      }
      sample->SetTime(&start, &stop);
      sample->SetActualDataLength(static_cast<LONG>(got));
      sample->SetSyncPoint(TRUE);
      sample->SetDiscontinuity(first ? TRUE : FALSE);
      first = false;
      hr = output_.Deliver(sample.Get());
      if (FAILED(hr)) {
        // A stop in progress makes downstream refuse with a wrong-state code: not an error.
        if (hr != VFW_E_WRONG_STATE && !thread_.StopRequested()) NotifyEvent(EC_ERRORABORT, hr, 0);
        return;
      }
    }
    if (shortened) {
      NotifyEvent(EC_ERRORABORT, SFX_E_SOURCE_READ, 0);
      return;
    }
    pos += got;
  }
  // Downstream tells the graph itself when it cannot finish (EC_ERRORABORT).
  if (!thread_.StopRequested()) (void)output_.DeliverEndOfStream();
}

HRESULT CreateWaveParser(REFIID iid, void** ppv) { return CreateFilterInstance<CWaveParser>(iid, ppv); }
