// DecoderCore's state, shared by the two files that work on it: decoder_core.cpp (one decoder:
// packets, damage, conversion, trimming) and decoder_core_farm.cpp (packets decoded ahead on
// threads of their own and replayed in order). Internal to the codecs library.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "av/holders.h"
#include "av/layout.h"
#include "codecs/decoder_core.h"
#include "codecs/decoder_farm.h"
#include "codecs/decoder_trim.h"
#include "dshow/errors.h"

namespace decoder_internal {

// A WAV byte stream without a parser is cut as libavformat's WAV reader cuts it: whole blocks
// of about this many bytes (at least one block).
constexpr std::size_t kChunkBytes = 4096;

// What libavcodec gives for one packet, in the order the decode sees it: the send's result, a
// frame, or a failed receive (after which the packet gives nothing more).
struct PacketEvent {
  enum class Kind { Send, Frame, ReceiveFailed } kind = Kind::Send;
  int result = 0;
  const AVFrame* frame = nullptr;
};
using PacketEventSink = std::function<HRESULT(const PacketEvent&)>;

// One packet into the decoder and what comes out of it; stops at the first failure of on().
[[nodiscard]] HRESULT DecodePacket(AVCodecContext* ctx, const AVPacket* packet, AVFrame* frame,
                                   const PacketEventSink& on);
// A decoder opened for the input.
[[nodiscard]] HRESULT OpenContext(const DecoderInput& in, av::CodecContextPtr* out);

// Packets decoded ahead on the farm's threads: each packet with its times and what its decode
// gave, kept (frames referenced) until the stream's thread replays it in order.
struct FarmedPacket {
  av::PacketPtr packet;
  std::optional<DecoderCore::SampleTime> time;
  struct Event {
    PacketEvent::Kind kind;
    int result;
    av::FramePtr frame;
  };
  std::vector<Event> events;
  HRESULT decoded = S_OK;  // E_OUTOFMEMORY when an event could not be kept
};
struct FarmBatch {
  std::vector<FarmedPacket> packets;
  std::uint64_t ticket = 0;
  // Vorbis: the packets before the batch, that its decoder is primed with; whether that
  // primer brought the decoder to the stream's own decoder's state (else nothing is decoded).
  std::vector<av::PacketPtr> primers;
  bool exact = true;
  int worker = -1;  // the thread that decoded it
};

// Whether the input's packets are decoded on the farm: FLAC, and Vorbis where a packet can tell
// that it rewrote its decoder's state (VorbisLongFrames: the frames of such a packet, or 0).
int VorbisLongFrames(const DecoderInput& in);
bool FarmsPackets(const DecoderInput& in);

}  // namespace decoder_internal

struct DecoderCore::Impl {
  DecoderInput in;
  PcmFormat out;
  HRESULT failure = S_OK;  // once set, every call returns it

  av::CodecContextPtr ctx;
  av::ParserPtr parser;  // for a byte stream whose codec has one
  av::PacketPtr packet;
  av::FramePtr frame;
  av::SwrPtr swr;
  // What the converter reads, to notice a frame that changes it.
  int swrFormat = -1;
  int swrRate = 0;
  av::ScopedLayout swrLayout;
  av::ScopedLayout outLayout;

  std::vector<BYTE> pending;  // byte-stream input waiting for a whole chunk
  std::vector<BYTE> output;   // converted and trimmed, not yet consumed
  DecoderTrim trim;           // which frames stay
  long long consumed = 0;     // frames consumed
  bool sawFirstFrame = false;
  bool draining = false;  // in Finish: a broken last packet is only dropped, nothing follows it
  bool finished = false;

  // The farm (FarmsPackets): a decoder a thread, the batches given to them (oldest first), the
  // batch being filled. The farm is the last member: its threads end before what they use.
  std::vector<av::CodecContextPtr> farmContexts;
  std::vector<av::FramePtr> farmFrames;
  std::deque<decoder_internal::FarmBatch> batches;
  decoder_internal::FarmBatch filling;
  // The frames replayed, given back to the thread that made them, which frees them before its
  // next batch: freed on the stream's thread, they cost both threads a lock in the allocator.
  std::mutex spentLock;
  std::vector<std::vector<av::FramePtr>> spent;
  // Vorbis (VorbisLongFrames): the frames of a restarting packet; the packets of the batch last
  // given to the threads (the next one's primers); those replayed since the last restart, or
  // since the start (what the stream's own decoder is brought through when it takes over).
  int longFrames = 0;
  std::vector<av::PacketPtr> lastSubmitted;
  std::deque<av::PacketPtr> sinceRestart;

  long long bytesIn = 0, packets = 0, badPackets = 0, badInARow = 0, framesDecoded = 0;
  // Frames the converter gave (before any trim), and how many bytes of good packets gave
  // them: the rate at which a lost stretch of a byte stream is filled with silence.
  long long produced = 0, producedByGood = 0, goodBytes = 0;
  std::unique_ptr<DecoderFarm> farm;  // last: see farmContexts

  [[nodiscard]] HRESULT Undecodable() const {
    return in.formatTag != 0 ? SfxUndecodableSource(in.formatTag) : SFX_E_UNDECODABLE_STREAM;
  }
  std::size_t ChunkBytes() const {
    const std::size_t block = in.blockAlign > 1 ? static_cast<std::size_t>(in.blockAlign) : 1;
    return std::max<std::size_t>(1, decoder_internal::kChunkBytes / block) * block;
  }
  // Bytes at the end of output that cannot go yet: the stated padding, and what lies past
  // the packets' stop times so far.
  long long OutputFrames() const { return static_cast<long long>(output.size()) / out.blockAlign; }
  std::size_t HeldBytes() const {
    return finished ? 0 : static_cast<std::size_t>(trim.Held(OutputFrames()) * out.blockAlign);
  }
  // Drops frames from the end of output.
  void DropTail(long long frames) { output.resize(output.size() - static_cast<std::size_t>(frames * out.blockAlign)); }

  using EventSource = std::function<HRESULT(const decoder_internal::PacketEventSink&)>;

  [[nodiscard]] HRESULT Open(const DecoderInput& input, const PcmFormat& output, long long len, int workers);
  [[nodiscard]] HRESULT OpenFarm(int workers);
  [[nodiscard]] HRESULT Write(const BYTE* data, std::size_t size, std::optional<SampleTime> time);
  [[nodiscard]] HRESULT Finish();
  // time: the packet's start; duration: its length, both 100 ns units, when it has them.
  [[nodiscard]] HRESULT Decode(const BYTE* data, std::size_t size, std::optional<LONGLONG> time,
                               std::optional<LONGLONG> duration = std::nullopt);
  // A packet's times, then what its decode gave (events).
  [[nodiscard]] HRESULT DecodeTimed(std::size_t size, std::optional<SampleTime> time, const EventSource& events);
  // The steps after a packet's decode, in the order of its events.
  [[nodiscard]] HRESULT Decoded(std::size_t size, std::optional<LONGLONG> duration, const EventSource& events);
  [[nodiscard]] HRESULT OnEvent(const decoder_internal::PacketEvent& e, bool* bad);
  // The farm: a packet into the batch being filled; a full batch to the threads; the oldest
  // decoded batches replayed in order until at most `pending` remain.
  [[nodiscard]] HRESULT FarmWrite(const BYTE* data, std::size_t size, std::optional<SampleTime> time);
  [[nodiscard]] HRESULT SubmitBatch();
  [[nodiscard]] HRESULT ReplayBatches(std::size_t pending);
  void DecodeBatch(int worker, decoder_internal::FarmBatch* batch);
  bool Prime(AVCodecContext* c, AVFrame* scratch, const std::vector<av::PacketPtr>& primers) const;
  [[nodiscard]] HRESULT RememberVorbis(const decoder_internal::FarmedPacket& p);
  [[nodiscard]] HRESULT DecodeSerially();
  void GiveBack(decoder_internal::FarmBatch* batch);
  [[nodiscard]] HRESULT Convert(const AVFrame& f);
  [[nodiscard]] HRESULT EnsureConverter(const AVFrame& f);
  [[nodiscard]] HRESULT RunConverter(const uint8_t* const* planes, int frames);
  [[nodiscard]] HRESULT ConvertSlice(const uint8_t* const* planes, int frames, int* got);
  long long DecoderSkip(const AVFrame& f) const;
  [[nodiscard]] HRESULT Conceal(std::size_t size, std::optional<LONGLONG> duration, long long got);
  void Keep(std::size_t from);
  [[nodiscard]] HRESULT CheckDamage() const;
};
