#include "codecs/stream_encoder.h"

#include <algorithm>

#include "codecs/parallel_tuning.h"
#include "codecs/usable_cores.h"
#include "dshow/errors.h"

HRESULT StreamEncoder::Open(const PcmFormat& input, const CodecDescriptor& codec, const FormatDescriptor& format) {
  Close();
  aborted_.store(false);
  const HRESULT hr = core_.Open(input, codec, format);
  if (FAILED(hr)) return hr;
  input_ = input;
  codec_ = &codec;
  format_ = &format;
  const ParallelTuning tuning = CurrentParallelTuning();
  workers_ = ParallelWorkerCount(tuning);
  if (tuning.exactWorkers == 0 && codec.splice.readerCoreFrom > 0) {
    const int cores = UsableCoreCount();
    if (cores >= codec.splice.readerCoreFrom) workers_ = std::min(workers_, cores - 1);
  }
  segmentMilliseconds_ = std::max(0, tuning.segmentMilliseconds);
  expectedFrames_ = 0;
  holdBytes_ = static_cast<std::size_t>(std::max(0, tuning.serialBelowMilliseconds)) *
               static_cast<std::size_t>(input.sampleRate) / 1000 * static_cast<std::size_t>(input.blockAlign);
  const bool cut = codec.splice.enabled && (!codec.splice.serialByDefault || tuning.cheapCodecsToo);
  mode_ = cut && workers_ >= std::max(2, codec.splice.fewestWorkers) ? Mode::Deciding : Mode::Serial;
  return S_OK;
}

void StreamEncoder::Close() {
  segments_.Close();
  core_.Close();
  held_ = {};
  mode_ = Mode::Closed;
}

void StreamEncoder::Abort() {
  // Flag first: a switch to segments that is under way sees it after its own Open.
  aborted_.store(true);
  segments_.Abort();
}

HRESULT StreamEncoder::StartSegments() {
  const long long rate = format_->wave.nSamplesPerSec;
  // The stream's length at the encoder's rate. Only a plan: a double is exact enough, and
  // capped it cannot overflow whatever length the source claimed.
  long long streamFrames = 0;
  if (input_.sampleRate > 0) {
    const double frames = static_cast<double>(expectedFrames_) * static_cast<double>(rate) / input_.sampleRate;
    streamFrames = static_cast<long long>(std::min(1e15, frames));
  }
  const SegmentSchedule schedule =
      ScheduleSegments(codec_->splice, segmentMilliseconds_, static_cast<int>(rate), core_.Info().frameSamples,
                       ParallelEncoder::HeldFrameBytes(input_, *format_, core_.Info()), workers_, streamFrames);
  HRESULT hr = segments_.Open(input_, *codec_, *format_, core_.Info(), workers_, schedule);
  if (FAILED(hr)) {
    // No workers to be had: the serial encode is still there.
    segments_.Close();
    mode_ = Mode::Serial;
    hr = held_.empty() ? S_OK : core_.Write(held_.data(), held_.size());
    held_ = {};
    return hr;
  }
  if (aborted_.load()) segments_.Abort();
  core_.Close();
  mode_ = Mode::Segments;
  hr = held_.empty() ? S_OK : segments_.Write(held_.data(), held_.size());
  held_ = {};
  return hr;
}

bool StreamEncoder::SaidToBeLong() const {
  const auto heldFrames = holdBytes_ / static_cast<std::size_t>(std::max(1, input_.blockAlign));
  return expectedFrames_ > 0 && static_cast<std::size_t>(expectedFrames_) >= heldFrames;
}

HRESULT StreamEncoder::Write(const BYTE* data, std::size_t size) {
  switch (mode_) {
    case Mode::Closed: return E_UNEXPECTED;
    case Mode::Serial: return core_.Write(data, size);
    case Mode::Segments: return segments_.Write(data, size);
    case Mode::Deciding:
      if (size > 0 && data == nullptr) return E_POINTER;
      // A source that says it is long enough starts the segments at once, which spares the
      // workers the wait for the held seconds; should it end sooner, its few segments still
      // splice into the serial encode's stream.
      if (size > 0 && held_.empty() && SaidToBeLong()) {
        const HRESULT hr = StartSegments();
        return FAILED(hr) ? hr : Write(data, size);
      }
      try {
        // All of it at once (the last write may end past holdBytes_): grown by doubling, the held
        // bytes would be copied and faulted in again.
        if (held_.empty()) held_.reserve(holdBytes_ + size);
        held_.insert(held_.end(), data, data + size);
      } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
      }
      return held_.size() >= holdBytes_ ? StartSegments() : S_OK;
  }
  return E_UNEXPECTED;
}

HRESULT StreamEncoder::Finish() {
  switch (mode_) {
    case Mode::Closed: return E_UNEXPECTED;
    case Mode::Serial: return core_.Finish();
    case Mode::Segments: return segments_.Finish();
    case Mode::Deciding: {
      // Ended before it was long enough: serial, as if it had never been held.
      mode_ = Mode::Serial;
      const HRESULT hr = core_.Write(held_.data(), held_.size());
      held_ = {};
      return FAILED(hr) ? hr : core_.Finish();
    }
  }
  return E_UNEXPECTED;
}

std::span<const BYTE> StreamEncoder::Output() const {
  return mode_ == Mode::Segments ? segments_.Output() : core_.Output();
}

void StreamEncoder::ConsumeOutput() {
  if (mode_ == Mode::Segments)
    segments_.ConsumeOutput();
  else
    core_.ConsumeOutput();
}

long long StreamEncoder::FramesConsumed() const {
  return mode_ == Mode::Segments ? segments_.FramesConsumed() : core_.FramesConsumed();
}
