#include "codecs/parallel_encoder.h"

#include <algorithm>
#include <cstring>
#include <malloc.h>

#include "com/com_boundary.h"
#include "codecs/segment_packets.h"
#include "codecs/stream_padding.h"
#include "dshow/errors.h"

namespace {

// Output buffers kept for the next segments' packets: at most their room, and as many as the
// window holds segments.
constexpr std::size_t kSpareOutputBytes = 4u << 20;
// Segments at least this long give their worker's free memory back to the system (malloc_trim).
constexpr long long kTrimSeconds = 10;

}  // namespace

// A piece of the held stream: whole frames from start on. Immutable once handed on.
struct ParallelEncoder::Chunk {
  long long start = 0;
  std::vector<BYTE> bytes;
};

// One segment: the chunks of its input not encoded yet, its kept packets once encoded. Under the
// encoder's lock; the worker writes the result fields and then sets done.
struct ParallelEncoder::Segment {
  long long index = 0;
  std::deque<ChunkRef> queue;
  bool complete = false;   // every chunk of its input is queued; last and cancelled are final
  bool last = false;       // it keeps everything to the end of the stream
  bool cancelled = false;  // opened, but the stream ended within the one before: no output
  long long dropped = 0;   // packets of pre-roll
  long long kept = 0;      // packets kept, unless last (all after the pre-roll)
  bool done = false;
  bool waiting = false;           // its worker waits in NextChunk
  std::condition_variable ready;  // for its worker: a chunk queued, its input complete, an abort
  std::vector<BYTE> output;
  std::optional<std::size_t> lastPacketAt;  // in output
};

// A worker's encoder kept from segment to segment, and the segments queued for it. The core is
// used only by the lane's job, which runs on one worker at a time; the rest is under lock_.
struct ParallelEncoder::Lane {
  EncoderCore core;
  std::deque<std::shared_ptr<Segment>> pending;
  bool running = false;  // a job of the lane is posted or running
};

ParallelEncoder::ParallelEncoder() = default;
ParallelEncoder::~ParallelEncoder() { Close(); }

HRESULT ParallelEncoder::Open(const PcmFormat& input, const CodecDescriptor& codec, const FormatDescriptor& format,
                              const EncoderCore::EncoderInfo& serial, int workers, const SegmentSchedule& schedule) {
  Close();
  aborted_.store(false);
  failure_.store(S_OK);
  try {
    codec_ = &codec;
    format_ = &format;
    toHeld_ = [this](const BYTE* const* planes, int frames) {
      return TakeHeld(planes[0], static_cast<std::size_t>(frames) * static_cast<std::size_t>(held_.blockAlign));
    };
    if (serial.frameSamples < 1) return SFX_E_ENCODER_OPEN;
    convertInWorkers_ = ConvertsInWorkers(input, format);
    held_ = convertInWorkers_ ? input : ConvertedFormat(format, serial);
    HRESULT hr = S_OK;
    if (!convertInWorkers_) {
      hr = converter_.Open(input, SampleLayout{held_.channels, held_.sampleRate, held_.type, false});
      if (FAILED(hr)) return hr;
    }

    plan_ = SegmentPlan(serial.frameSamples, schedule.segmentFrames, codec.splice, schedule.lanes);
    for (int i = 0; i < plan_.Lanes(); ++i) lanes_.push_back(std::make_unique<Lane>());
    trimAfterSegments_ = plan_.Length() >= kTrimSeconds * static_cast<long long>(held_.sampleRate);
    // Room for every segment whose input a chunk can still reach while the oldest one in flight
    // waits to go out: a pre-roll longer than a segment reaches back over several.
    const long long rolls = static_cast<long long>(codec.splice.preRoll + codec.splice.postRoll) * plan_.FrameSize();
    const std::size_t reach = static_cast<std::size_t>(1 + (rolls + plan_.Length() - 1) / plan_.Length());
    window_ = std::max({std::size_t{2}, schedule.window, reach + 1});
    collected_.clear();
    collected_.reserve(window_);
    {
      std::lock_guard lock(lock_);
      spareOutput_.reserve(window_);
      spareOutputBytes_ = 0;
    }
    chunkBytes_ = kChunkFrames * static_cast<std::size_t>(held_.blockAlign);
    heldBudget_ = static_cast<std::size_t>(std::max(0LL, schedule.heldBudget));
    {
      std::lock_guard lock(lock_);
      peakHeldBytes_ = 0;
    }
    filling_.reset();
    heldFrames_ = 0;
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

void ParallelEncoder::Close() {
  Abort();
  pool_.Shutdown();
  std::deque<std::shared_ptr<Segment>> gone;  // dropped outside the lock, with their chunks
  std::vector<std::unique_ptr<Lane>> lanes;
  {
    std::lock_guard lock(lock_);
    gone.swap(inFlight_);
    lanes.swap(lanes_);
  }
  gone.clear();
  lanes.clear();
  collected_.clear();
  filling_.reset();
  {
    std::lock_guard lock(lock_);
    spare_.clear();
    spareOutput_.clear();
    spareOutputBytes_ = 0;
  }
  converter_.Close();
  output_ = {};
  open_ = false;
}

bool ParallelEncoder::ConvertsInWorkers(const PcmFormat& input, const FormatDescriptor& format) {
  return input.sampleRate == static_cast<int>(format.wave.nSamplesPerSec);
}

PcmFormat ParallelEncoder::ConvertedFormat(const FormatDescriptor& format, const EncoderCore::EncoderInfo& serial) {
  PcmFormat converted;
  converted.channels = format.wave.nChannels;
  converted.sampleRate = static_cast<int>(format.wave.nSamplesPerSec);
  converted.type = serial.sampleType;
  converted.blockAlign = converted.channels * BytesPerSample(serial.sampleType);
  return converted;
}

int ParallelEncoder::HeldFrameBytes(const PcmFormat& input, const FormatDescriptor& format,
                                    const EncoderCore::EncoderInfo& serial) {
  return ConvertsInWorkers(input, format) ? input.blockAlign : ConvertedFormat(format, serial).blockAlign;
}

void ParallelEncoder::Abort() {
  {
    // Under the lock, so that a thread about to wait sees the flag or gets the notification.
    std::lock_guard lock(lock_);
    aborted_.store(true);
    for (const auto& segment : inFlight_) segment->ready.notify_all();
  }
  changed_.notify_all();
}

void ParallelEncoder::WakeLocked(Segment& segment) {
  if (segment.waiting) segment.ready.notify_one();
}

void ParallelEncoder::ConsumeOutput() {
  outputBefore_ += static_cast<long long>(output_.size());
  output_.clear();
  lastPacketAt_.reset();
}

std::shared_ptr<ParallelEncoder::Chunk> ParallelEncoder::NewChunk(long long start) {
  auto chunk = std::make_unique<Chunk>();
  chunk->start = start;
  {
    std::lock_guard lock(lock_);
    if (!spare_.empty()) {
      chunk->bytes = std::move(spare_.back());
      spare_.pop_back();
    }
    heldBytes_ += chunkBytes_;
    peakHeldBytes_ = std::max(peakHeldBytes_, heldBytes_);
  }
  chunk->bytes.clear();
  // Should the reserve or the control block's allocation throw, the deleter gives the count back.
  std::shared_ptr<Chunk> held(chunk.release(), [this](Chunk* c) { Release(c); });
  held->bytes.reserve(chunkBytes_);
  return held;
}

void ParallelEncoder::Release(Chunk* chunk) {
  {
    std::lock_guard lock(lock_);
    heldBytes_ -= chunkBytes_;
    // Every freed buffer is kept for the next chunk (they are never more than the chunks alive
    // at the peak): a fresh one would cost the reader a page fault per 4 KiB, and given back to
    // malloc it is soon returned to the system and faulted in again.
    try {
      spare_.push_back(std::move(chunk->bytes));
    } catch (const std::bad_alloc&) {
    }
  }
  delete chunk;
  changed_.notify_all();
}

HRESULT ParallelEncoder::TakeHeld(const BYTE* data, std::size_t size) {
  while (size > 0) {
    if (!filling_) filling_ = NewChunk(heldFrames_);
    std::vector<BYTE>& bytes = filling_->bytes;
    const std::size_t n = std::min(size, chunkBytes_ - bytes.size());
    bytes.insert(bytes.end(), data, data + n);
    data += n;
    size -= n;
    if (bytes.size() == chunkBytes_) {
      const HRESULT hr = Publish();
      if (FAILED(hr)) return hr;
    }
  }
  return S_OK;
}

HRESULT ParallelEncoder::Write(const BYTE* data, std::size_t size) {
  if (!open_) return E_UNEXPECTED;
  if (FAILED(failure_.load())) return failure_.load();
  if (aborted_.load()) return VFW_E_WRONG_STATE;
  return ComBoundary([&] {
    HRESULT hr = S_OK;
    if (convertInWorkers_) {
      if (size > 0 && data == nullptr) return E_POINTER;
      hr = TakeHeld(data, size);
    } else {
      hr = converter_.Write(data, size, toHeld_);
    }
    if (SUCCEEDED(hr)) hr = Collect(false, 0);
    return hr;
  });
}

HRESULT ParallelEncoder::Finish() {
  if (!open_) return E_UNEXPECTED;
  if (FAILED(failure_.load())) return failure_.load();
  if (aborted_.load()) return VFW_E_WRONG_STATE;
  return ComBoundary([&] {
    HRESULT hr = S_OK;
    if (!convertInWorkers_) hr = converter_.Flush(toHeld_);
    if (FAILED(hr)) return hr;
    if (filling_) {
      // A partial frame at the end is not audio.
      const std::size_t align = static_cast<std::size_t>(held_.blockAlign);
      filling_->bytes.resize(filling_->bytes.size() / align * align);
      hr = filling_->bytes.empty() ? S_OK : Publish();
      filling_.reset();
      if (FAILED(hr)) return hr;
    }
    streamFrames_ = heldFrames_;
    if (nextSegment_ == 0) {
      hr = OpenSegment(nextSegment_++);  // an empty stream: one segment with no input
      if (FAILED(hr)) return hr;
    }
    // The first segment still open is the last: it keeps the encoder's tail. Any after it were
    // opened for a pre-roll that the stream ended within.
    std::deque<ChunkRef> dropped;
    {
      std::lock_guard lock(lock_);
      bool lastFound = false;
      for (const auto& segment : inFlight_) {
        if (segment->complete) continue;
        segment->complete = true;
        if (lastFound) {
          segment->cancelled = true;
          for (auto& chunk : segment->queue) dropped.push_back(std::move(chunk));
          segment->queue.clear();
        } else {
          segment->last = true;
          lastFound = true;
        }
        WakeLocked(*segment);
      }
    }
    dropped.clear();
    hr = Collect(true, 0);
    if (FAILED(hr)) return hr;
    framesCovered_ = streamFrames_;
    if ((outputBefore_ + static_cast<long long>(output_.size())) % 2 == 1) {
      const BYTE* header =
          lastPacketAt_ && *lastPacketAt_ + 4 <= output_.size() ? output_.data() + *lastPacketAt_ : nullptr;
      AppendEvenPadding(codec_->framing, &output_, lastPacketAt_, header);
    }
    return S_OK;
  });
}

HRESULT ParallelEncoder::Publish() {
  ChunkRef chunk = std::move(filling_);
  const long long start = chunk->start;
  const long long end = start + static_cast<long long>(chunk->bytes.size() / static_cast<std::size_t>(held_.blockAlign));
  heldFrames_ = end;
  // To the segments open first: the oldest in flight may need this chunk before a new segment
  // finds room in the window.
  {
    std::lock_guard lock(lock_);
    for (const auto& segment : inFlight_) {
      if (segment->complete) continue;
      if (plan_.InputStart(segment->index) < end && start < plan_.InputEnd(segment->index))
        segment->queue.push_back(chunk);
      // More input than this segment needs: another one follows it, so it is not the last.
      if (plan_.ReadyBefore(segment->index, end)) segment->complete = true;
      WakeLocked(*segment);
    }
  }
  while (plan_.InputStart(nextSegment_) < end) {
    const long long index = nextSegment_++;
    HRESULT hr = OpenSegment(index);
    if (FAILED(hr)) return hr;
    {
      std::lock_guard lock(lock_);
      Segment& segment = *inFlight_.back();
      if (start < plan_.InputEnd(index)) segment.queue.push_back(chunk);
      if (plan_.ReadyBefore(index, end)) segment.complete = true;
      WakeLocked(segment);
    }
  }
  chunk.reset();
  return WaitForRoom();
}

long long ParallelEncoder::PeakHeldBytes() const {
  std::lock_guard lock(lock_);
  return static_cast<long long>(peakHeldBytes_);
}

bool ParallelEncoder::AnySegmentCanFinish() const {
  for (const auto& segment : inFlight_)
    if (segment->complete && !segment->done) return true;
  return false;
}

HRESULT ParallelEncoder::WaitForRoom() {
  std::unique_lock lock(lock_);
  // Only while some segment has all its input: it will finish and drop its chunks. Otherwise
  // every segment waits for more input, and only the reader can give it.
  changed_.wait(lock, [this] {
    return aborted_.load() || FAILED(failure_.load()) || heldBytes_ <= heldBudget_ || !AnySegmentCanFinish();
  });
  if (FAILED(failure_.load())) {
    lock.unlock();
    Abort();
    return failure_.load();
  }
  return aborted_.load() ? VFW_E_WRONG_STATE : S_OK;
}

HRESULT ParallelEncoder::OpenSegment(long long index) {
  // Room in the window first: the oldest segments go out as they finish.
  HRESULT hr = Collect(true, window_ - 1);
  if (FAILED(hr)) return hr;

  auto segment = std::make_shared<Segment>();
  segment->index = index;
  segment->dropped = plan_.DroppedPackets(index);
  segment->kept = plan_.KeptPackets();
  {
    std::lock_guard lock(lock_);
    inFlight_.push_back(segment);
  }
  if (plan_.Lanes() > 0) return QueueOnLane(segment);
  // The job holds its own reference: a Close that drops the window leaves it a valid segment.
  if (!pool_.Post([this, segment] { Encode(*segment, nullptr); })) {
    std::shared_ptr<Segment> back;
    {
      std::lock_guard lock(lock_);
      back = std::move(inFlight_.back());
      inFlight_.pop_back();
    }
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// The segment goes to its lane, whose job is posted unless it runs already: a lane's segments are
// encoded one after the other, by its one core.
HRESULT ParallelEncoder::QueueOnLane(const std::shared_ptr<Segment>& segment) {
  Lane& lane = *lanes_[static_cast<std::size_t>(plan_.LaneOf(segment->index))];
  bool post = false;
  {
    std::lock_guard lock(lock_);
    lane.pending.push_back(segment);
    post = !lane.running;
    lane.running = true;
  }
  if (!post || pool_.Post([this, &lane] { RunLane(lane); })) return S_OK;
  std::shared_ptr<Segment> back;
  {
    std::lock_guard lock(lock_);
    lane.pending.pop_back();
    lane.running = false;
    back = std::move(inFlight_.back());
    inFlight_.pop_back();
  }
  return E_OUTOFMEMORY;
}

HRESULT ParallelEncoder::Collect(bool wait, std::size_t untilInFlight) {
  for (;;) {
    collected_.clear();  // reserved for the window: no allocation under the lock
    {
      std::unique_lock lock(lock_);
      const auto stopped = [this] { return aborted_.load() || FAILED(failure_.load()); };
      // Every finished segment at the head at once, spliced with one copy (SpliceCollected).
      while (!stopped() && !inFlight_.empty() && inFlight_.front()->done && collected_.size() < collected_.capacity()) {
        collected_.push_back(std::move(inFlight_.front()));
        inFlight_.pop_front();
      }
      if (collected_.empty()) {
        if (inFlight_.empty()) return S_OK;
        if (!stopped()) {
          if (!wait || inFlight_.size() <= untilInFlight) return S_OK;
          changed_.wait(lock, [&] { return inFlight_.front()->done || stopped(); });
        }
        if (FAILED(failure_.load())) {
          lock.unlock();
          Abort();  // the first failure ends the encode: the other workers stop too
          return failure_.load();
        }
        if (aborted_.load()) return VFW_E_WRONG_STATE;
        continue;  // the head is done: taken in the next round
      }
    }
    SpliceCollected();
  }
}

void ParallelEncoder::SpliceCollected() {
  std::size_t bytes = 0;
  for (const auto& segment : collected_)
    if (!segment->cancelled) bytes += segment->output.size();
  // Room for all of them at once; the output keeps its room from one write to the next, so that
  // only the first bursts of segments fault in fresh pages.
  if (output_.capacity() < output_.size() + bytes)
    output_.reserve(std::max(2 * output_.capacity(), output_.size() + bytes));
  for (auto& segment : collected_) {
    if (segment->cancelled) continue;
    if (segment->lastPacketAt) lastPacketAt_ = output_.size() + *segment->lastPacketAt;
    output_.insert(output_.end(), segment->output.begin(), segment->output.end());
    framesCovered_ = segment->last ? streamFrames_ : plan_.End(segment->index);
  }
  // The buffers given back go to the next segments' workers: fresh ones would fault in their
  // pages again, as malloc gives freed ones back to the system.
  {
    std::lock_guard lock(lock_);
    for (auto& segment : collected_) {
      const std::size_t room = segment->output.capacity();
      if (room == 0 || spareOutput_.size() == spareOutput_.capacity() || spareOutputBytes_ + room > kSpareOutputBytes)
        continue;
      segment->output.clear();
      spareOutputBytes_ += room;
      spareOutput_.push_back(std::move(segment->output));  // room reserved at Open
    }
  }
  collected_.clear();
}

// The next chunk of the segment's input, waiting for it; null once its input is complete (then
// last and cancelled are final). VFW_E_WRONG_STATE once aborted.
HRESULT ParallelEncoder::NextChunk(Segment& segment, ChunkRef* chunk) {
  std::unique_lock lock(lock_);
  // Woken only for its own segment (WakeLocked), not for every chunk of the stream.
  segment.waiting = true;
  segment.ready.wait(lock, [&] { return aborted_.load() || !segment.queue.empty() || segment.complete; });
  segment.waiting = false;
  if (aborted_.load()) return VFW_E_WRONG_STATE;
  if (!segment.queue.empty()) {
    *chunk = std::move(segment.queue.front());
    segment.queue.pop_front();
  }
  return S_OK;
}

// Encodes the segment's input chunk by chunk as it comes, splicing the packets after each chunk
// so that the core holds no more than a chunk's packets. A lane's core stays open after a segment
// that is not the last, for the lane's next one.
HRESULT ParallelEncoder::EncodeSegment(Segment& segment, EncoderCore& core, SegmentPackets& packets, bool keepOpen) {
  HRESULT hr = aborted_.load() ? VFW_E_WRONG_STATE : S_OK;
  // A new encoder whose input starts inside the stream may start its rate control settled.
  const auto start =
      plan_.InputStart(segment.index) > 0 ? EncoderCore::Start::MidStream : EncoderCore::Start::StreamStart;
  if (SUCCEEDED(hr) && !core.IsOpen()) hr = core.Open(held_, *codec_, *format_, start);
  const auto take = [&] {
    packets.Take(core.Output(), core.PacketEnds());
    core.ConsumeOutput();
  };
  const long long from = plan_.InputStart(segment.index), to = plan_.InputEnd(segment.index);
  const long long framesBefore = SUCCEEDED(hr) ? core.FramesConsumed() : 0;
  const std::size_t align = static_cast<std::size_t>(held_.blockAlign);
  for (ChunkRef chunk; SUCCEEDED(hr); chunk.reset()) {
    hr = NextChunk(segment, &chunk);
    if (FAILED(hr) || !chunk) break;
    // Only the frames of this segment's input; the last segment's stream ends before `to`.
    const long long chunkEnd = chunk->start + static_cast<long long>(chunk->bytes.size() / align);
    const long long begin = std::max(from, chunk->start), end = std::min(to, chunkEnd);
    if (begin < end) {
      hr = core.Write(chunk->bytes.data() + static_cast<std::size_t>(begin - chunk->start) * align,
                      static_cast<std::size_t>(end - begin) * align);
      if (SUCCEEDED(hr)) take();
    }
  }
  bool last = false, cancelled = false;
  {
    std::lock_guard lock(lock_);
    last = segment.last;
    cancelled = segment.cancelled;
  }
  if (FAILED(hr) || cancelled) return hr;
  // A segment that is not the last has all its packets once its post-roll is in: a warm core
  // goes on to the lane's next segment.
  if (!last && keepOpen) return packets.HasAllKept() ? S_OK : SFX_E_ENCODER_FAILED;
  // Only the last segment's end is kept, and its block count is the whole stream's.
  hr = core.Finish(EncoderCore::EndPadding::None, from - framesBefore);
  if (FAILED(hr)) return hr;
  take();
  // Fewer packets than frames: not a stream we can cut.
  return last || packets.HasAllKept() ? S_OK : SFX_E_ENCODER_FAILED;
}

void ParallelEncoder::RunLane(Lane& lane) {
  for (;;) {
    std::shared_ptr<Segment> next;
    {
      std::lock_guard lock(lock_);
      if (lane.pending.empty()) {
        lane.running = false;
        return;
      }
      next = std::move(lane.pending.front());
      lane.pending.pop_front();
    }
    Encode(*next, &lane);
  }
}

void ParallelEncoder::Encode(Segment& segment, Lane* lane) {
  HRESULT hr = S_OK;
  std::vector<BYTE> output;
  std::optional<std::size_t> lastPacketAt;
  try {
    EncoderCore fresh;
    EncoderCore& core = lane ? lane->core : fresh;
    // A warm core's first packets are of the frames it still held from the lane's last segment.
    const long long lag = core.IsOpen() ? core.FramesConsumed() / plan_.FrameSize() - core.Stats().packets : 0;
    SegmentPackets packets(segment.dropped + lag, segment.kept);
    {
      // A buffer that went out before: its pages are faulted in already.
      std::lock_guard lock(lock_);
      if (!spareOutput_.empty()) {
        spareOutputBytes_ -= spareOutput_.back().capacity();
        packets.UseBuffer(std::move(spareOutput_.back()));
        spareOutput_.pop_back();
      }
    }
    // The kept packets' size at the format's byte rate, and a little more, so that the buffer
    // rarely grows (a doubling would hold both copies for a moment).
    packets.Reserve(static_cast<std::size_t>(static_cast<double>(plan_.Length()) * format_->wave.nAvgBytesPerSec /
                                             std::max(1u, static_cast<unsigned>(format_->wave.nSamplesPerSec)) * 1.0625) +
                    4096);
    hr = EncodeSegment(segment, core, packets, lane != nullptr);
    bool last = false, cancelled = false;
    {
      std::lock_guard lock(lock_);
      last = segment.last;
      cancelled = segment.cancelled;
    }
    if (lane && (FAILED(hr) || last || cancelled)) core.Close();
    if (SUCCEEDED(hr) && !cancelled) output = packets.Finish(last, &lastPacketAt);
  } catch (const std::bad_alloc&) {
    hr = E_OUTOFMEMORY;
  }
  if (FAILED(hr) && hr != VFW_E_WRONG_STATE && hr != E_OUTOFMEMORY) hr = SFX_E_ENCODER_FAILED;
  std::deque<ChunkRef> unread;  // an abort or a failure leaves chunks queued
  {
    std::lock_guard lock(lock_);
    if (FAILED(hr) && hr != VFW_E_WRONG_STATE) {
      HRESULT none = S_OK;
      failure_.compare_exchange_strong(none, hr);
    }
    unread.swap(segment.queue);
    segment.output = std::move(output);
    segment.lastPacketAt = lastPacketAt;
    segment.done = true;
  }
  unread.clear();
  changed_.notify_all();
  // What a long segment's encoder and buffers freed stays in this thread's malloc arena; given
  // back, the peak memory of a long stream does not grow with the number of segments (60 minutes
  // of AAC on 15 workers: 135 MiB without, 124 with). Short segments free little, and trimming
  // after each would cost more system time than their encode saves.
  if (trimAfterSegments_) malloc_trim(0);
}
