/*
 * Turns a connected file reader into one output pin per audio stream and pushes that stream's
 * packets downstream. Connecting the input opens an AvDemuxer and records each stream's type,
 * duration and tags, which then decide how many pins are visible. The first run takes over that
 * demuxer; later runs open a fresh one on the same reader. BeginStream must succeed before
 * FillSample, and EndStream drops the demuxer. lock_ guards the stream list, while opening a file
 * and reading packets happen outside it.
 */
#include "demux/demux_filter.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "com/com_boundary.h"
#include "dshow/errors.h"
#include "dshow/pin_util.h"
#include "demux/tag_metadata.h"

// ---- output pins

CAvDemuxOutputPin::CAvDemuxOutputPin(CAvDemuxFilter* filter, int stream, std::u16string name)
    : WithInterfaces(filter, std::move(name)), demux_(filter), stream_(stream) {}

bool CAvDemuxOutputPin::StreamType(CMediaType* mt) { return demux_->StreamType(stream_, mt); }

// The frame count is always reported as unknown. S_FALSE is a success code, so callers must
// compare with S_OK.
HRESULT CAvDemuxOutputPin::GetStreamFrames(LONGLONG* pFrames) {
  if (pFrames == nullptr) return E_POINTER;
  *pFrames = 0;
  return S_FALSE;
}

HRESULT CAvDemuxOutputPin::GetStreamDuration(LONGLONG* pDuration) {
  if (pDuration == nullptr) return E_POINTER;
  *pDuration = demux_->StreamDuration(stream_);
  return *pDuration > 0 ? S_OK : S_FALSE;
}

// ---- filter

// A WAV file (MEDIASUBTYPE_WAVE) is the WAVE parser's, whatever libavformat would make of it.
CAvDemuxFilter::CAvDemuxFilter()
    : CPushSourceFilter(CLSID_AvDemultiplexer), input_(this, u"Input", MEDIASUBTYPE_SfxMediaFile) {}

// Streaming must end here: FillSample uses running_, which is destroyed once this body returns.
CAvDemuxFilter::~CAvDemuxFilter() { StopStreaming(); }

// Counts streams_, not outputs_, because pin objects are kept when streams go away. After a
// three-stream file is replaced by a one-stream file, outputs_ still holds 3 pins but the count is
// 2, input included.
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
  return ComBoundary([&] {
    Probe probe;
    {
      std::lock_guard lock(lock_);
      // A parked probe fits only the very same reader, and only while its demuxer has not been
      // taken by a run. The probe's own reference keeps the reader alive, so an equal pointer
      // cannot be a new object at a reused address.
      if (parked_.reader && parked_.reader.Get() == reader.Get() && parked_.demux) probe = std::move(parked_);
      parked_ = Probe{};
    }
    if (!probe.demux) {
      probes_.fetch_add(1);
      const HRESULT hr = OpenProbe(reader, &probe);
      if (FAILED(hr)) return hr;
    }
    std::lock_guard lock(lock_);
    // Pins are reused by position and added only when short. They are made before streams_
    // changes, so if an allocation throws, the surplus pins stay hidden beyond the visible count.
    while (outputs_.size() < probe.streams.size()) {
      // The first stream is the one rendered; the others are there, passed over.
      const std::string name = (outputs_.empty() ? "Audio " : "~Audio ") + std::to_string(outputs_.size() + 1);
      outputs_.push_back(std::make_unique<CAvDemuxOutputPin>(this, static_cast<int>(outputs_.size()),
                                                             std::u16string(name.begin(), name.end())));
    }
    formatName_ = std::move(probe.formatName);
    streams_ = std::move(probe.streams);
    reader_ = std::move(reader);
    opened_ = std::move(probe.demux);
    return S_OK;
  });
}

// Fills the probe only after every stream has been described, so a failure leaves it untouched.
// The probe stores the reader because AvDemuxer holds it only weakly.
HRESULT CAvDemuxFilter::OpenProbe(const ComPtr<IAsyncReader>& reader, Probe* probe) {
  auto demux = std::make_unique<AvDemuxer>();  // bounded by its own clock: no thread to stop yet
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
  probe->reader = reader;
  probe->formatName = demux->FormatName();
  probe->streams = std::move(streams);
  probe->demux = std::move(demux);
  return S_OK;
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
  Probe old;  // released after the lock
  // Declared after old, so the lock is released before old is destroyed.
  std::lock_guard lock(lock_);
  old = std::move(parked_);
  // A probe no run has taken yet is kept for a reconnection to the same reader.
  parked_ = Probe{reader_, std::move(opened_), std::move(streams_), std::move(formatName_)};
  reader_ = nullptr;
  streams_.clear();
  formatName_.clear();
}

bool CAvDemuxFilter::StreamType(int n, CMediaType* mt) const {
  std::lock_guard lock(lock_);
  if (n < 0 || n >= static_cast<int>(streams_.size())) return false;
  *mt = streams_[static_cast<std::size_t>(n)].type;
  return true;
}

REFERENCE_TIME CAvDemuxFilter::StreamDuration(int n) const {
  std::lock_guard lock(lock_);
  if (n < 0 || n >= static_cast<int>(streams_.size())) return 0;
  return std::max<REFERENCE_TIME>(streams_[static_cast<std::size_t>(n)].duration, 0);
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

// Counts outputs only, so SourcePin is zero-based where GetPin starts its outputs at 1.
int CAvDemuxFilter::SourcePinCount() {
  std::lock_guard lock(lock_);
  return static_cast<int>(streams_.size());
}

CBaseOutputPin* CAvDemuxFilter::SourcePin(int n) {
  std::lock_guard lock(lock_);
  if (n < 0 || n >= static_cast<int>(streams_.size())) return nullptr;
  return outputs_[static_cast<std::size_t>(n)].get();
}

HRESULT CAvDemuxFilter::TakeDemuxer(std::unique_ptr<AvDemuxer>* out) {
  ComPtr<IAsyncReader> reader;
  {
    std::lock_guard lock(lock_);
    // The demuxer opened at connection has read no packets yet, so the first run can use it
    // without a second open. Its interrupt callback looks up the cancel function on each call, so
    // setting one after Open still takes effect.
    if (opened_) {
      *out = std::move(opened_);
      (*out)->SetCancel([this] { return StopRequested(); });
      return S_OK;
    }
    reader = reader_;
  }
  if (!reader) return VFW_E_NOT_CONNECTED;
  // A later run starts again from the beginning: a fresh open is what every container
  // supports, where seeking back is not.
  return ComBoundary([&] {
    auto demux = std::make_unique<AvDemuxer>();
    // Set before Open, so that a stop request can also interrupt the opening, which then fails
    // with E_ABORT.
    demux->SetCancel([this] { return StopRequested(); });
    const HRESULT hr = demux->Open(reader.Get());
    if (FAILED(hr)) return hr;
    *out = std::move(demux);
    return S_OK;
  });
}

HRESULT CAvDemuxFilter::BeginStream(std::vector<REFERENCE_TIME>* durations) {
  const HRESULT hr = TakeDemuxer(&running_);
  if (FAILED(hr)) return hr;
  std::lock_guard lock(lock_);
  for (std::size_t n = 0; n < streams_.size() && n < durations->size(); ++n) (*durations)[n] = streams_[n].duration;
  return S_OK;
}

HRESULT CAvDemuxFilter::SourceMetadata(int n, StreamMetadata* out) {
  std::vector<std::pair<std::string, std::string>> tags;
  for (const AvTag& t : Tags(n)) tags.emplace_back(t.key, t.value);
  *out = MetadataFromTags(tags, 0);  // tags hold no positions to rescale
  return S_OK;
}

void CAvDemuxFilter::EndStream() { running_.reset(); }

HRESULT CAvDemuxFilter::FillSample(SourceSample* sample) {
  AvPacket packet;
  HRESULT hr = running_->ReadPacket(&packet);
  // S_FALSE marks the end of the stream and passes FAILED, so it needs its own test.
  if (FAILED(hr) || hr == S_FALSE) return hr;
  if (!PinStreams(packet.stream)) return S_OK;  // a stream that nothing takes
  BYTE* buf = nullptr;
  // The size came from a positive int, so the cast to LONG loses nothing.
  hr = sample->Allocate(packet.stream, static_cast<LONG>(packet.size), &buf);
  if (FAILED(hr)) return hr;
  // The packet's bytes belong to the demuxer and last only until the next ReadPacket, so the
  // sample needs its own copy.
  std::memcpy(buf, packet.data, packet.size);
  sample->SetLength(static_cast<LONG>(packet.size));
  // Times are in 100 ns units from the stream's start. A 20 ms packet at 1 s runs from 10000000 to
  // 10200000; with 312 padding samples declared at 48 kHz, outside Ogg, the stop becomes 10135000.
  sample->SetTimes(packet.start, packet.stop);
  sample->SetSyncPoint(packet.keyFrame);
  return S_OK;
}

HRESULT CreateAvDemultiplexer(REFIID iid, void** ppv) { return CreateComInstance<CAvDemuxFilter>(iid, ppv); }
