#include "demux/demux_filter.h"

#include <cstring>
#include <string>

#include "com/com_boundary.h"
#include "dshow/connect_errors.h"
#include "dshow/errors.h"
#include "dshow/pin_util.h"
#include "demux/tag_metadata.h"

// ---- output pins

CAvDemuxOutputPin::CAvDemuxOutputPin(CAvDemuxFilter* filter, int stream, std::u16string name)
    : WithInterfaces(filter, std::move(name)), demux_(filter), stream_(stream) {}

HRESULT CAvDemuxOutputPin::GetMetadata(StreamMetadata* out) {
  if (out == nullptr) return E_POINTER;
  try {
    std::vector<std::pair<std::string, std::string>> tags;
    for (const AvTag& t : demux_->Tags(stream_)) tags.emplace_back(t.key, t.value);
    *out = MetadataFromTags(tags, 0);  // tags hold no positions to rescale
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT CAvDemuxOutputPin::CheckMediaType(const AM_MEDIA_TYPE* pmt) {
  if (pmt == nullptr) return E_POINTER;
  CMediaType mine;
  if (!demux_->StreamType(stream_, &mine)) return VFW_E_NOT_CONNECTED;
  return mine.MatchesExactly(*pmt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CAvDemuxOutputPin::GetMediaType(int position, CMediaType* pmt) {
  if (pmt == nullptr) return E_POINTER;
  if (position != 0 || !demux_->StreamType(stream_, pmt)) return VFW_S_NO_MORE_ITEMS;
  return S_OK;
}

HRESULT CAvDemuxOutputPin::Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) {
  const HRESULT hr = CBaseOutputPin::Connect(pReceivePin, pmt);
  if (FAILED(hr) && IsGenericConnectError(hr) && hr != VFW_E_ALREADY_CONNECTED && hr != VFW_E_NOT_STOPPED &&
      hr != VFW_E_INVALID_DIRECTION && hr != VFW_E_NO_TRANSPORT) {
    return SFX_E_NO_AUDIO_DECODER;
  }
  return hr;
}

// ---- filter

// A WAV file (MEDIASUBTYPE_WAVE) is the WAVE parser's, whatever libavformat would make of it.
CAvDemuxFilter::CAvDemuxFilter()
    : CBaseFilter(CLSID_AvDemultiplexer), input_(this, u"Input", MEDIASUBTYPE_SfxMediaFile) {}

CAvDemuxFilter::~CAvDemuxFilter() { thread_.Stop(); }

int CAvDemuxFilter::GetPinCount() {
  std::lock_guard lock(lock_);
  return 1 + static_cast<int>(streams_.size());
}

CBasePin* CAvDemuxFilter::GetPin(int n) {
  if (n == 0) return &input_;
  std::lock_guard lock(lock_);
  if (n < 1 || n > static_cast<int>(streams_.size())) return nullptr;
  return outputs_[static_cast<std::size_t>(n - 1)].get();
}

HRESULT CAvDemuxFilter::OnReaderConnected(ComPtr<IAsyncReader> reader) {
  try {
    auto demux = std::make_unique<CAvDemuxer>();  // bounded by its own clock: no thread to stop yet
    const HRESULT hr = demux->Open(reader.Get());
    if (FAILED(hr)) return hr;
    std::vector<StreamInfo> streams(static_cast<std::size_t>(demux->AudioStreamCount()));
    for (std::size_t n = 0; n < streams.size(); ++n) {
      const int i = static_cast<int>(n);
      const HRESULT typed = demux->MediaType(i, &streams[n].type);
      if (FAILED(typed)) return typed;
      streams[n].duration = demux->Duration(i);
      streams[n].tags = demux->Tags(i);
    }
    std::lock_guard lock(lock_);
    while (outputs_.size() < streams.size()) {
      const std::string name = "Audio " + std::to_string(outputs_.size() + 1);
      outputs_.push_back(std::make_unique<CAvDemuxOutputPin>(this, static_cast<int>(outputs_.size()),
                                                             std::u16string(name.begin(), name.end())));
    }
    formatName_ = demux->FormatName();
    streams_ = std::move(streams);
    reader_ = std::move(reader);
    opened_ = std::move(demux);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

void CAvDemuxFilter::OnReaderDisconnected() {
  // Outputs go with the input: the pins disappear from the filter, so none may stay connected.
  std::vector<ComPtr<IPin>> connected;
  {
    std::lock_guard lock(lock_);
    for (std::size_t n = 0; n < streams_.size(); ++n)
      if (outputs_[n]->IsConnected()) connected.emplace_back(outputs_[n].get());
  }
  for (const auto& pin : connected) DisconnectBoth(pin.Get());
  ComPtr<IAsyncReader> oldReader;  // released after the lock
  std::unique_ptr<CAvDemuxer> oldDemux;
  std::lock_guard lock(lock_);
  oldReader = std::move(reader_);
  oldDemux = std::move(opened_);
  streams_.clear();
  formatName_.clear();
}

bool CAvDemuxFilter::StreamType(int n, CMediaType* mt) const {
  std::lock_guard lock(lock_);
  if (n < 0 || n >= static_cast<int>(streams_.size())) return false;
  *mt = streams_[static_cast<std::size_t>(n)].type;
  return true;
}

std::vector<AvTag> CAvDemuxFilter::Tags(int n) const {
  std::lock_guard lock(lock_);
  if (n < 0 || n >= static_cast<int>(streams_.size())) return {};
  return streams_[static_cast<std::size_t>(n)].tags;
}

std::string CAvDemuxFilter::FormatName() const {
  std::lock_guard lock(lock_);
  return formatName_;
}

HRESULT CAvDemuxFilter::OnRun() {
  if (thread_.Running()) return S_OK;  // resumed from Paused
  bool anyConnected = false;
  {
    std::lock_guard lock(lock_);
    for (std::size_t n = 0; n < streams_.size(); ++n) anyConnected = anyConnected || outputs_[n]->IsConnected();
  }
  if (!anyConnected) return S_OK;  // nothing to feed
  // A stream that throws (out of memory) ends as a failed one: an error event, no end of stream.
  return thread_.Start([this] {
    if (const HRESULT hr = ComBoundary([this] { Stream(); }); FAILED(hr)) NotifyEvent(EC_ERRORABORT, hr, 0);
  })
             ? S_OK
             : E_OUTOFMEMORY;
}

HRESULT CAvDemuxFilter::OnInactive() {
  thread_.Stop();  // a read in progress sees the stop through the demuxer's cancel
  return S_OK;
}

HRESULT CAvDemuxFilter::TakeDemuxer(std::unique_ptr<CAvDemuxer>* out) {
  ComPtr<IAsyncReader> reader;
  {
    std::lock_guard lock(lock_);
    if (opened_) {
      *out = std::move(opened_);
      (*out)->SetCancel([this] { return thread_.StopRequested(); });
      return S_OK;
    }
    reader = reader_;
  }
  if (!reader) return VFW_E_NOT_CONNECTED;
  // A later run starts again from the beginning: a fresh open is what every container
  // supports, where seeking back is not.
  try {
    auto demux = std::make_unique<CAvDemuxer>();
    demux->SetCancel([this] { return thread_.StopRequested(); });
    const HRESULT hr = demux->Open(reader.Get());
    if (FAILED(hr)) return hr;
    *out = std::move(demux);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// The streaming thread: packets of the connected streams, one a sample, then end of stream on
// each. A read error or a refused sample ends the stream with EC_ERRORABORT and no end of
// stream, as the WAVE parser does.
void CAvDemuxFilter::Stream() {
  std::unique_ptr<CAvDemuxer> demux;
  HRESULT hr = TakeDemuxer(&demux);
  if (FAILED(hr)) {
    if (!thread_.StopRequested()) NotifyEvent(EC_ERRORABORT, hr, 0);
    return;
  }
  std::vector<CAvDemuxOutputPin*> pins;  // by stream; null where not connected
  std::vector<REFERENCE_TIME> durations;
  {
    std::lock_guard lock(lock_);
    for (std::size_t n = 0; n < streams_.size(); ++n) {
      pins.push_back(outputs_[n]->IsConnected() ? outputs_[n].get() : nullptr);
      durations.push_back(streams_[n].duration);
    }
  }
  // The stream's times up front, so that downstream can plan for its length. Advice only: a
  // pin that refuses it refuses the first sample too.
  for (std::size_t n = 0; n < pins.size(); ++n)
    if (pins[n] != nullptr) (void)pins[n]->DeliverNewSegment(0, durations[n], 1.0);

  std::vector<bool> first(pins.size(), true);
  for (;;) {
    if (thread_.StopRequested()) return;
    AvPacket packet;
    hr = demux->ReadPacket(&packet);
    if (hr == S_FALSE) break;
    if (FAILED(hr)) {
      if (!thread_.StopRequested()) NotifyEvent(EC_ERRORABORT, hr, 0);
      return;
    }
    const auto n = static_cast<std::size_t>(packet.stream);
    if (n >= pins.size() || pins[n] == nullptr) continue;
    ComPtr<IMediaSample> sample;
    hr = pins[n]->GetDeliveryBuffer(static_cast<LONG>(packet.size), &sample);
    BYTE* buf = nullptr;
    if (SUCCEEDED(hr)) hr = sample->GetPointer(&buf);
    if (FAILED(hr)) {
      NotifyEvent(EC_ERRORABORT, hr, 0);
      return;
    }
    std::memcpy(buf, packet.data, packet.size);
    sample->SetActualDataLength(static_cast<LONG>(packet.size));
    sample->SetTime(&packet.start, &packet.stop);
    sample->SetSyncPoint(packet.keyFrame ? TRUE : FALSE);
    sample->SetDiscontinuity(first[n] ? TRUE : FALSE);
    first[n] = false;
    hr = pins[n]->Deliver(sample.Get());
    if (FAILED(hr)) {
      // A stop in progress makes downstream refuse with a wrong-state code: not an error.
      if (hr != VFW_E_WRONG_STATE && !thread_.StopRequested()) NotifyEvent(EC_ERRORABORT, hr, 0);
      return;
    }
  }
  if (thread_.StopRequested()) return;
  // Downstream tells the graph itself when it cannot finish (EC_ERRORABORT).
  for (CAvDemuxOutputPin* pin : pins)
    if (pin != nullptr) (void)pin->DeliverEndOfStream();
}

HRESULT CreateAvDemultiplexer(REFIID iid, void** ppv) { return CreateFilterInstance<CAvDemuxFilter>(iid, ppv); }
