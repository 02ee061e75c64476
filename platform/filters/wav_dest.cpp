#include "filters/wav_dest.h"

#include <cstring>

#include "dshow/errors.h"
#include "com/le_bytes.h"
#include "filters/metadata_chunks.h"

CWavDestFilter::CWavDestFilter() : CTransformFilter(CLSID_WavDest) {}

HRESULT CWavDestFilter::CheckInputType(const AM_MEDIA_TYPE* mt) {
  if (mt == nullptr) return E_POINTER;
  if (mt->majortype != MEDIATYPE_Audio || mt->formattype != FORMAT_WaveFormatEx) return VFW_E_TYPE_NOT_ACCEPTED;
  if (mt->cbFormat < 16 || mt->pbFormat == nullptr) return VFW_E_INVALIDMEDIATYPE;
  WavHeaderWriter probe;
  return SUCCEEDED(probe.Init(mt->pbFormat, mt->cbFormat)) ? S_OK : VFW_E_INVALIDMEDIATYPE;
}

HRESULT CWavDestFilter::GetOutputType(int position, CMediaType* mt) {
  if (mt == nullptr) return E_POINTER;
  if (position != 0) return VFW_S_NO_MORE_ITEMS;
  mt->Clear();
  mt->majortype = MEDIATYPE_Stream;
  mt->subtype = MEDIASUBTYPE_WAVE;
  mt->formattype = FORMAT_None;
  mt->bFixedSizeSamples = FALSE;
  return S_OK;
}

HRESULT CWavDestFilter::CheckOutputType(const AM_MEDIA_TYPE* mt) {
  if (mt == nullptr) return E_POINTER;
  if (mt->majortype != MEDIATYPE_Stream) return VFW_E_TYPE_NOT_ACCEPTED;
  if (mt->subtype != MEDIASUBTYPE_WAVE && mt->subtype != MEDIASUBTYPE_NULL) return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT CWavDestFilter::OnInputConnected() {
  const CMediaType mt = Input().CurrentMediaType();
  std::lock_guard lock(streamLock_);
  const HRESULT hr = header_.Init(mt.pbFormat, mt.cbFormat);
  if (FAILED(hr)) return hr;
  formatTag_ = le::Read16(mt.pbFormat);
  const WORD block = le::Read16(mt.pbFormat + 12);
  blockAlign_ = block == 0 ? 1 : block;
  avgBytesPerSec_ = le::Read32(mt.pbFormat + 8);
  framesPerBlock_ = 0;
  switch (formatTag_) {
    case WAVE_FORMAT_PCM:
    case WAVE_FORMAT_IEEE_FLOAT:
    case WAVE_FORMAT_EXTENSIBLE:
    case WAVE_FORMAT_ALAW:
    case WAVE_FORMAT_MULAW: framesPerBlock_ = 1; break;
    case WAVE_FORMAT_ADPCM:
    case WAVE_FORMAT_IMA_ADPCM:
    case WAVE_FORMAT_GSM610:
      if (mt.cbFormat >= 20) framesPerBlock_ = le::Read16(mt.pbFormat + 18);
      break;
    default: break;  // unknown without the encoder's media times
  }
  return S_OK;
}

void CWavDestFilter::SetRf64LimitForTesting(std::uint64_t limit) {
  std::lock_guard lock(streamLock_);
  rf64Limit_ = limit;
}

HRESULT CWavDestFilter::OnActive() {
  // A source without metadata keeps the header as it was; one with it sends it before the
  // first sample (ProcessMetadata).
  std::lock_guard lock(streamLock_);
  header_.SetMetadata({});
  header_.SetRf64Limit(rf64Limit_);
  header_.ReserveDs64(true);  // until the stream says how long it is
  headerSent_ = finished_ = failed_ = haveMediaTimes_ = ran_ = false;
  dataBytes_ = frames_ = 0;
  return S_OK;
}

HRESULT CWavDestFilter::DeliverBytes(const BYTE* data, std::size_t size) {
  while (size > 0) {
    const std::size_t n = std::min<std::size_t>(size, 1 << 20);
    ComPtr<IMediaSample> out;
    HRESULT hr = Output().GetDeliveryBuffer(static_cast<LONG>(n), &out);
    BYTE* buf = nullptr;
    if (SUCCEEDED(hr)) hr = out->GetPointer(&buf);
    if (FAILED(hr)) return hr;
    std::memcpy(buf, data, n);
    out->SetActualDataLength(static_cast<LONG>(n));
    out->SetSyncPoint(TRUE);
    hr = Output().Deliver(out.Get());
    if (FAILED(hr)) return hr;
    data += n;
    size -= n;
  }
  return S_OK;
}

HRESULT CWavDestFilter::ProcessInput(IMediaSample* sample) {
  std::lock_guard lock(streamLock_);
  if (finished_ || failed_) return VFW_E_WRONG_STATE;
  HRESULT hr = S_OK;
  if (!headerSent_) {
    hr = DeliverBytes(header_.Header().data(), header_.Header().size());
    if (FAILED(hr)) {
      failed_ = true;
      return hr;
    }
    headerSent_ = true;
  }
  const LONG length = sample->GetActualDataLength();
  if (length < 0) return E_INVALIDARG;
  // The audio bytes go into the file unchanged: the sample itself goes on to the File Writer,
  // which only reads it during Receive, instead of a copy in a sample of our own.
  hr = length > 0 ? Output().Deliver(sample) : S_OK;
  if (FAILED(hr)) {
    failed_ = true;
    return hr;
  }
  dataBytes_ += static_cast<std::uint64_t>(length);
  // The codecs put the source frames consumed so far in the media end time.
  LONGLONG mediaStart = 0, mediaStop = 0;
  if (sample->GetMediaTime(&mediaStart, &mediaStop) == S_OK && mediaStop >= 0) {
    haveMediaTimes_ = true;
    frames_ = std::max<std::uint64_t>(frames_, static_cast<std::uint64_t>(mediaStop));
  }
  return S_OK;
}

HRESULT CWavDestFilter::ProcessMetadata(const StreamMetadata& metadata) {
  const CMediaType mt = Input().CurrentMediaType();
  std::vector<BYTE> chunks;
  try {
    chunks = MetadataChunks(metadata, mt.pbFormat, mt.cbFormat, "sonafex " SONAFEX_VERSION);
  } catch (const std::bad_alloc&) {
    return S_OK;  // the audio matters more than its tags
  }
  std::lock_guard lock(streamLock_);
  // The header is chosen once, before it goes out; metadata after it is too late to write.
  if (!headerSent_) header_.SetMetadata(std::move(chunks));
  return S_OK;  // the stream's travel ends here: the File Writer takes bytes
}

HRESULT CWavDestFilter::ProcessNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  {
    std::lock_guard lock(streamLock_);
    // The header is chosen once, before it goes out. A length that is unknown (an open end, a
    // stop before the start) or a format without a byte rate keeps the reserved space.
    if (!headerSent_) {
      bool reserve = true;
      if (tStart >= 0 && tStop >= tStart && avgBytesPerSec_ > 0) {
        const double expected = static_cast<double>(tStop - tStart) / 1e7 * avgBytesPerSec_;
        reserve = expected >= 1e18 || header_.MayOutgrowRiff(static_cast<std::uint64_t>(expected));
      }
      header_.ReserveDs64(reserve);
    }
  }
  return CTransformFilter::ProcessNewSegment(tStart, tStop, dRate);
}

HRESULT CWavDestFilter::MoveAudioUp(IStream* stream, std::uint64_t shift) {
  // Rare by design (the margin of the layout decision); a megabyte at a time, from the end,
  // so that nothing is overwritten before it was copied.
  constexpr std::uint64_t kChunk = 1 << 20;
  std::vector<BYTE> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, dataBytes_)));
  const std::uint64_t begin = header_.DataOffset();
  std::uint64_t end = begin + dataBytes_;
  while (end > begin) {
    const std::uint64_t from = end - std::min<std::uint64_t>(kChunk, end - begin);
    const ULONG n = static_cast<ULONG>(end - from);
    ULONG done = 0;
    HRESULT hr = stream->Seek(static_cast<LONGLONG>(from), STREAM_SEEK_SET, nullptr);
    if (SUCCEEDED(hr)) hr = stream->Read(buffer.data(), n, &done);
    if (SUCCEEDED(hr) && done != n) hr = SFX_E_WRITE_FAILED;
    if (SUCCEEDED(hr)) hr = stream->Seek(static_cast<LONGLONG>(from + shift), STREAM_SEEK_SET, nullptr);
    if (SUCCEEDED(hr)) hr = stream->Write(buffer.data(), n, &done);
    if (SUCCEEDED(hr) && done != n) hr = SFX_E_WRITE_FAILED;
    if (FAILED(hr)) return hr;
    end = from;
  }
  return S_OK;
}

HRESULT CWavDestFilter::FinishFile() {
  if (finished_ || failed_) return S_OK;
  finished_ = true;
  ComPtr<IStream> stream;
  HRESULT hr = Output().GetDownstreamStream(&stream);
  if (FAILED(hr)) return hr;
  if (!headerSent_) {
    // Not a single sample: the header goes through the stream, making an empty file.
    ULONG written = 0;
    hr = stream->Seek(0, STREAM_SEEK_SET, nullptr);
    if (SUCCEEDED(hr)) hr = stream->Write(header_.Header().data(), static_cast<ULONG>(header_.Header().size()), &written);
    if (FAILED(hr)) return hr;
    headerSent_ = true;
  }
  // A classic header that became too small: the audio moves up to make room for 'ds64'.
  const std::uint64_t shift = header_.AudioShift(dataBytes_);
  if (shift > 0) {
    hr = MoveAudioUp(stream.Get(), shift);
    if (FAILED(hr)) return hr;
  }
  if (dataBytes_ & 1) {
    // The RIFF pad byte after odd-sized data.
    const BYTE pad = 0;
    const ULONGLONG at = header_.DataOffset() + shift + dataBytes_;
    ULONG written = 0;
    hr = stream->Seek(static_cast<LONGLONG>(at), STREAM_SEEK_SET, nullptr);
    if (SUCCEEDED(hr)) hr = stream->Write(&pad, 1, &written);
    if (FAILED(hr)) return hr;
  }
  // Without media times, the frames follow from the bytes: a block is a frame for PCM-like
  // formats, and the ADPCMs and GSM say how many frames a block holds.
  std::uint64_t frames = frames_;
  if (!haveMediaTimes_) frames = dataBytes_ / blockAlign_ * framesPerBlock_;
  std::vector<WavHeaderPatch> patches;
  hr = header_.Finish(dataBytes_, frames, &patches);
  if (FAILED(hr)) return hr;
  for (const WavHeaderPatch& p : patches) {
    ULONG written = 0;
    hr = stream->Seek(static_cast<LONGLONG>(p.offset), STREAM_SEEK_SET, nullptr);
    if (SUCCEEDED(hr)) hr = stream->Write(p.bytes.data(), static_cast<ULONG>(p.bytes.size()), &written);
    if (FAILED(hr)) return hr;
    if (written != p.bytes.size()) return SFX_E_WRITE_FAILED;
  }
  return stream->Commit(0);
}

HRESULT CWavDestFilter::ProcessEndOfStream() {
  std::lock_guard lock(streamLock_);
  if (failed_) return VFW_E_WRONG_STATE;
  return FinishFile();
}

HRESULT CWavDestFilter::OnRun() {
  std::lock_guard lock(streamLock_);
  ran_ = true;
  return S_OK;
}

HRESULT CWavDestFilter::OnInactive() {
  // The input pin already refuses new samples; this waits for one in flight. A graph that
  // never ran (its start failed) leaves the file alone.
  HRESULT hr = S_OK;
  {
    std::lock_guard lock(streamLock_);
    if (ran_) hr = FinishFile();
    ran_ = false;
  }
  if (FAILED(hr)) NotifyEvent(EC_ERRORABORT, hr, 0);
  return S_OK;
}

HRESULT CreateWavDest(REFIID iid, void** ppv) { return CreateComInstance<CWavDestFilter>(iid, ppv); }
