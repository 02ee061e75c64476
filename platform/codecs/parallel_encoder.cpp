#include "codecs/parallel_encoder.h"

#include <algorithm>
#include <cstring>

#include "codecs/stream_padding.h"
#include "dshow/errors.h"

namespace {

// A worker feeds its core this many frames at a time and looks for an abort in between.
constexpr long long kChunkFrames = 16384;
// Room past a segment's input in its buffer: what one Write may convert beyond the segment's end.
constexpr std::size_t kReserveSlack = 1 << 20;

}  // namespace

// One segment: its input while it waits, its kept packets once encoded. The worker writes the
// result fields and then sets done, all under the encoder's lock.
struct CParallelEncoder::Segment {
  long long index = 0;
  bool last = false;
  std::vector<BYTE> input;  // may run past the segment's input: only [inputBegin, inputEnd) is fed
  std::size_t inputBegin = 0, inputEnd = 0;
  long long dropped = 0;  // packets of pre-roll
  long long kept = 0;     // packets kept, unless last (all after the pre-roll)
  bool done = false;
  std::vector<BYTE> output;
  std::optional<std::size_t> lastPacketAt;  // in output
};

CParallelEncoder::CParallelEncoder() = default;
CParallelEncoder::~CParallelEncoder() { Close(); }

HRESULT CParallelEncoder::Open(const PcmFormat& input, const CodecDescriptor& codec, const FormatDescriptor& format,
                               const CEncoderCore::EncoderInfo& serial, int workers, const SegmentSchedule& schedule) {
  Close();
  aborted_.store(false);
  failure_.store(S_OK);
  try {
    codec_ = &codec;
    format_ = &format;
    toPending_ = [this](const BYTE* const* planes, int frames) { return TakeConverted(planes, frames); };
    if (serial.frameSamples < 1) return SFX_E_ENCODER_OPEN;
    convertInWorkers_ = ConvertsInWorkers(input, format);
    held_ = convertInWorkers_ ? input : ConvertedFormat(format, serial);
    HRESULT hr = S_OK;
    if (!convertInWorkers_) {
      hr = converter_.Open(input, SampleLayout{held_.channels, held_.sampleRate, held_.type, false});
      if (FAILED(hr)) return hr;
    }

    plan_ = CSegmentPlan(serial.frameSamples, schedule.segmentFrames, codec.splice);
    window_ = std::max<std::size_t>(1, schedule.window);
    pending_.clear();
    pending_.reserve(static_cast<std::size_t>(plan_.InputEnd(0)) * static_cast<std::size_t>(held_.blockAlign) +
                     kReserveSlack);
    pendingStart_ = 0;
    nextSegment_ = 0;
    output_.clear();
    outputBefore_ = 0;
    lastPacketAt_.reset();
    framesCovered_ = 0;
    streamFrames_ = 0;
    hr = pool_.Start(std::max(1, workers));
    if (FAILED(hr)) {
      converter_.Close();
      return hr;
    }
  } catch (const std::bad_alloc&) {
    Close();
    return E_OUTOFMEMORY;
  }
  open_ = true;
  return S_OK;
}

void CParallelEncoder::Close() {
  Abort();
  pool_.Shutdown();
  {
    std::lock_guard lock(lock_);
    inFlight_.clear();
  }
  converter_.Close();
  pending_ = {};
  output_ = {};
  open_ = false;
}

bool CParallelEncoder::ConvertsInWorkers(const PcmFormat& input, const FormatDescriptor& format) {
  return input.sampleRate == static_cast<int>(format.wave.nSamplesPerSec);
}

PcmFormat CParallelEncoder::ConvertedFormat(const FormatDescriptor& format, const CEncoderCore::EncoderInfo& serial) {
  PcmFormat converted;
  converted.channels = format.wave.nChannels;
  converted.sampleRate = static_cast<int>(format.wave.nSamplesPerSec);
  converted.type = serial.sampleType;
  converted.blockAlign = converted.channels * BytesPerSample(serial.sampleType);
  return converted;
}

int CParallelEncoder::HeldFrameBytes(const PcmFormat& input, const FormatDescriptor& format,
                                     const CEncoderCore::EncoderInfo& serial) {
  return ConvertsInWorkers(input, format) ? input.blockAlign : ConvertedFormat(format, serial).blockAlign;
}

void CParallelEncoder::Abort() {
  {
    // Under the lock, so that a thread about to wait sees the flag or gets the notification.
    std::lock_guard lock(lock_);
    aborted_.store(true);
  }
  segmentDone_.notify_all();
}

void CParallelEncoder::ConsumeOutput() {
  outputBefore_ += static_cast<long long>(output_.size());
  output_.clear();
  lastPacketAt_.reset();
}

HRESULT CParallelEncoder::TakeConverted(const BYTE* const* planes, int frames) {
  const BYTE* bytes = planes[0];  // interleaved: one plane
  pending_.insert(pending_.end(), bytes, bytes + static_cast<std::size_t>(frames) * held_.blockAlign);
  return S_OK;
}

HRESULT CParallelEncoder::Write(const BYTE* data, std::size_t size) {
  if (!open_) return E_UNEXPECTED;
  if (FAILED(failure_.load())) return failure_.load();
  if (aborted_.load()) return VFW_E_WRONG_STATE;
  try {
    HRESULT hr = S_OK;
    if (convertInWorkers_) {
      if (size > 0 && data == nullptr) return E_POINTER;
      pending_.insert(pending_.end(), data, data + size);
    } else {
      hr = converter_.Write(data, size, toPending_);
    }
    if (SUCCEEDED(hr)) hr = DispatchReady();
    if (SUCCEEDED(hr)) hr = Collect(false, 0);
    return hr;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT CParallelEncoder::Finish() {
  if (!open_) return E_UNEXPECTED;
  if (FAILED(failure_.load())) return failure_.load();
  if (aborted_.load()) return VFW_E_WRONG_STATE;
  try {
    HRESULT hr = S_OK;
    if (!convertInWorkers_) {
      hr = converter_.Flush(toPending_);
    }
    if (SUCCEEDED(hr)) hr = DispatchReady();
    if (FAILED(hr)) return hr;
    // A partial frame at the end is not audio.
    const std::size_t align = static_cast<std::size_t>(held_.blockAlign);
    pending_.resize(pending_.size() / align * align);
    streamFrames_ = pendingStart_ + static_cast<long long>(pending_.size() / align);
    hr = Submit(nextSegment_, true);
    if (SUCCEEDED(hr)) hr = Collect(true, 0);
    if (FAILED(hr)) return hr;
    framesCovered_ = streamFrames_;
    if ((outputBefore_ + static_cast<long long>(output_.size())) % 2 == 1) {
      const BYTE* header = lastPacketAt_ && *lastPacketAt_ + 4 <= output_.size() ? output_.data() + *lastPacketAt_ : nullptr;
      AppendEvenPadding(codec_->framing, &output_, lastPacketAt_, header);
    }
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT CParallelEncoder::DispatchReady() {
  const std::size_t align = static_cast<std::size_t>(held_.blockAlign);
  for (;;) {
    const long long available = pendingStart_ + static_cast<long long>(pending_.size() / align);
    if (!plan_.ReadyBefore(nextSegment_, available)) return S_OK;
    const HRESULT hr = Submit(nextSegment_, false);
    if (FAILED(hr)) return hr;
    ++nextSegment_;
  }
}

HRESULT CParallelEncoder::Submit(long long index, bool last) {
  // Room in the window first: the oldest segments go out as they finish.
  HRESULT hr = Collect(true, window_ - 1);
  if (FAILED(hr)) return hr;

  const std::size_t align = static_cast<std::size_t>(held_.blockAlign);
  auto segment = std::make_shared<Segment>();
  segment->index = index;
  segment->last = last;
  segment->dropped = plan_.DroppedPackets(index);
  segment->kept = plan_.KeptPackets();
  const std::size_t from = static_cast<std::size_t>(plan_.InputStart(index) - pendingStart_) * align;
  const std::size_t to = last ? pending_.size()
                              : static_cast<std::size_t>(plan_.InputEnd(index) - pendingStart_) * align;
  // The segment takes the buffer as it is, with no copy (long segments are hundreds of MB);
  // only the next segment's pre-roll, which overlaps this one, is copied into a new buffer,
  // reserved for the whole of that segment so that it never moves as it fills.
  std::vector<BYTE> next;
  long long nextStart = pendingStart_;
  if (!last) {
    nextStart = plan_.InputStart(index + 1);
    const std::size_t keep = static_cast<std::size_t>(nextStart - pendingStart_) * align;
    next.reserve(static_cast<std::size_t>(plan_.InputEnd(index + 1) - nextStart) * align + kReserveSlack);
    next.assign(pending_.begin() + static_cast<std::ptrdiff_t>(std::min(keep, pending_.size())), pending_.end());
  }
  segment->input = std::move(pending_);
  segment->inputBegin = std::min(from, segment->input.size());
  segment->inputEnd = std::min(to, segment->input.size());
  pending_ = std::move(next);
  pendingStart_ = nextStart;
  {
    std::lock_guard lock(lock_);
    inFlight_.push_back(segment);
  }
  // The job holds its own reference: a Close that drops the window leaves it a valid segment.
  if (!pool_.Post([this, segment] { Encode(*segment); })) {
    std::lock_guard lock(lock_);
    inFlight_.pop_back();
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT CParallelEncoder::Collect(bool wait, std::size_t untilInFlight) {
  for (;;) {
    std::shared_ptr<Segment> head;
    {
      std::unique_lock lock(lock_);
      const auto stopped = [this] { return aborted_.load() || FAILED(failure_.load()); };
      if (inFlight_.empty()) return S_OK;
      if (!inFlight_.front()->done && !stopped()) {
        if (!wait || inFlight_.size() <= untilInFlight) return S_OK;
        segmentDone_.wait(lock, [&] { return inFlight_.front()->done || stopped(); });
      }
      if (FAILED(failure_.load())) {
        lock.unlock();
        Abort();  // the first failure ends the encode: the other workers stop too
        return failure_.load();
      }
      if (aborted_.load()) return VFW_E_WRONG_STATE;
      head = std::move(inFlight_.front());
      inFlight_.pop_front();
    }
    if (head->lastPacketAt) lastPacketAt_ = output_.size() + *head->lastPacketAt;
    output_.insert(output_.end(), head->output.begin(), head->output.end());
    framesCovered_ = head->last ? streamFrames_ : plan_.End(head->index);
  }
}

void CParallelEncoder::Encode(Segment& segment) {
  HRESULT hr = S_OK;
  std::vector<BYTE> kept;
  std::optional<std::size_t> lastPacketAt;
  try {
    CEncoderCore core;
    hr = aborted_.load() ? VFW_E_WRONG_STATE : core.Open(held_, *codec_, *format_);
    const std::size_t chunk = static_cast<std::size_t>(kChunkFrames * held_.blockAlign);
    for (std::size_t at = segment.inputBegin; SUCCEEDED(hr) && at < segment.inputEnd; at += chunk) {
      if (aborted_.load()) {
        hr = VFW_E_WRONG_STATE;
        break;
      }
      hr = core.Write(segment.input.data() + at, std::min(chunk, segment.inputEnd - at));
    }
    // Only the last segment's end is kept, and its block count is the whole stream's.
    if (SUCCEEDED(hr)) hr = core.Finish(CEncoderCore::EndPadding::None, plan_.InputStart(segment.index));
    if (SUCCEEDED(hr)) {
      // The splice: one packet per encoder frame, so it is a packet count.
      const auto ends = core.PacketEnds();
      const auto bytes = core.Output();
      const long long total = static_cast<long long>(ends.size());
      const long long first = segment.dropped;
      const long long count = segment.last ? std::max(0LL, total - first) : segment.kept;
      if (first + count > total) {
        hr = SFX_E_ENCODER_FAILED;  // fewer packets than frames: not a stream we can cut
      } else if (count > 0) {
        const std::size_t begin = first == 0 ? 0 : ends[static_cast<std::size_t>(first - 1)];
        const std::size_t end = ends[static_cast<std::size_t>(first + count - 1)];
        const std::size_t lastBegin = count == 1 ? begin : ends[static_cast<std::size_t>(first + count - 2)];
        kept.assign(bytes.begin() + static_cast<std::ptrdiff_t>(begin), bytes.begin() + static_cast<std::ptrdiff_t>(end));
        lastPacketAt = lastBegin - begin;
      }
    }
  } catch (const std::bad_alloc&) {
    hr = E_OUTOFMEMORY;
  }
  if (FAILED(hr) && hr != VFW_E_WRONG_STATE && hr != E_OUTOFMEMORY) hr = SFX_E_ENCODER_FAILED;
  {
    std::lock_guard lock(lock_);
    if (FAILED(hr) && hr != VFW_E_WRONG_STATE) {
      HRESULT none = S_OK;
      failure_.compare_exchange_strong(none, hr);
    }
    segment.input = {};
    segment.output = std::move(kept);
    segment.lastPacketAt = lastPacketAt;
    segment.done = true;
  }
  segmentDone_.notify_all();
}
