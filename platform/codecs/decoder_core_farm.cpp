#include "codecs/decoder_core_impl.h"

#include <algorithm>
#include <iterator>

extern "C" {
#include <libavutil/frame.h>
}

#include "com/com_boundary.h"
#include "codecs/usable_cores.h"

using namespace decoder_internal;

namespace decoder_internal {

// Vorbis: a packet's decode depends on what came before only through the overlap its
// decoder keeps of the last block, that block's size and whether anything decoded yet. A long
// block that decodes whole after a long one (its frame is half a long block) rewrites all of
// that from its own bytes alone, and a packet that fails changes none of it: from such a packet
// on, any decoder gives the stream's one decoder's bytes. Its frames so tell it only where the
// long block is longer than the short one: the frames of such a packet, or 0 for none.
int VorbisLongFrames(const DecoderInput& in) {
  if (in.codecId != AV_CODEC_ID_VORBIS) return 0;
  // The identification header: type 1, "vorbis", at 28 the two block sizes' logs, short first.
  static constexpr BYTE kId[] = {1, 'v', 'o', 'r', 'b', 'i', 's'};
  const std::vector<BYTE>& x = in.extradata;
  const auto at = std::search(x.begin(), x.end(), std::begin(kId), std::end(kId));
  if (x.end() - at < 30) return 0;
  const int shortLog = at[28] & 0x0F, longLog = at[28] >> 4;
  if (shortLog < 6 || longLog > 13 || longLog <= shortLog) return 0;
  return (1 << longLog) / 2;
}

bool FarmsPackets(const DecoderInput& in) {
  return in.packetized && (in.codecId == AV_CODEC_ID_FLAC || VorbisLongFrames(in) > 0);
}

}  // namespace decoder_internal

namespace {

// Packets decoded on threads of their own, for a codec whose packets decode each on its own
// (FLAC: every frame stands alone once the stream's header is known), so that the same bytes
// come out as from one decoder. A batch is this many packets.
constexpr std::size_t kFarmBatchPackets = 16;

// Whether a Vorbis packet's decode rewrote its decoder's whole state (see VorbisLongFrames).
struct RestartCheck {
  int longFrames = 0;
  bool frame = false, other = false;
  void On(const PacketEvent& e) {
    if (e.kind == PacketEvent::Kind::Frame && e.frame->nb_samples == longFrames) {
      frame = true;
    } else if (e.kind != PacketEvent::Kind::Send || e.result < 0) {
      other = true;  // a failure, or a frame of another length
    }
  }
  bool Restarted() const { return frame && !other; }
};

// Past this many packets without a restart, the farm gives Vorbis back to one decoder.
constexpr std::size_t kMaxSinceRestart = 256;

HRESULT RefPacket(const AVPacket* from, av::PacketPtr* to) {
  to->reset(av_packet_alloc());
  if (!*to || av_packet_ref(to->get(), from) < 0) return E_OUTOFMEMORY;
  return S_OK;
}

}  // namespace

HRESULT DecoderCore::Impl::OpenFarm(int workers) {
  for (int w = 0; w < workers; ++w) {
    av::CodecContextPtr c;
    const HRESULT hr = OpenContext(in, &c);
    if (FAILED(hr)) return hr;
    av::FramePtr f(av_frame_alloc());
    if (!f) return E_OUTOFMEMORY;
    farmContexts.push_back(std::move(c));
    farmFrames.push_back(std::move(f));
  }
  spent.resize(static_cast<std::size_t>(workers));
  farm = std::make_unique<DecoderFarm>(workers);
  if (!farm->Start()) return E_OUTOFMEMORY;
  return S_OK;
}

HRESULT DecoderCore::Impl::FarmWrite(const BYTE* data, std::size_t size, std::optional<SampleTime> time) {
  if (size > static_cast<std::size_t>(INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE)) return Undecodable();
  FarmedPacket p;
  p.packet.reset(av_packet_alloc());
  if (!p.packet || av_new_packet(p.packet.get(), static_cast<int>(size)) < 0) return E_OUTOFMEMORY;
  if (size > 0) std::memcpy(p.packet->data, data, size);
  p.packet->pts = time ? time->start : AV_NOPTS_VALUE;
  p.time = time;
  p.events.reserve(2);  // its send and its frame, made and freed here (see spent)
  filling.packets.push_back(std::move(p));
  // A Vorbis header (a chained link's) gives the decoder new tables: from there one decoder.
  if (longFrames > 0 && size > 0 && (data[0] & 1) != 0) return DecodeSerially();
  if (filling.packets.size() >= kFarmBatchPackets) {
    const HRESULT hr = SubmitBatch();
    if (FAILED(hr)) return hr;
  }
  // What waits is bounded: two batches a thread.
  return ReplayBatches(2 * static_cast<std::size_t>(farm->Workers()));
}

HRESULT DecoderCore::Impl::SubmitBatch() {
  if (filling.packets.empty()) return S_OK;
  if (longFrames > 0) {
    filling.primers = std::move(lastSubmitted);
    lastSubmitted.clear();
    lastSubmitted.resize(filling.packets.size());
    for (std::size_t i = 0; i < filling.packets.size(); ++i) {
      const HRESULT hr = RefPacket(filling.packets[i].packet.get(), &lastSubmitted[i]);
      if (FAILED(hr)) return hr;
    }
  }
  batches.push_back(std::move(filling));
  filling = FarmBatch{};
  FarmBatch* batch = &batches.back();  // a deque keeps it in place while others come and go
  try {
    batch->ticket = farm->Submit([this, batch](int worker) { DecodeBatch(worker, batch); });
  } catch (const std::bad_alloc&) {
    batches.pop_back();
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// On a farm thread: the batch's packets through that thread's decoder, what each gave kept.
void DecoderCore::Impl::DecodeBatch(int worker, FarmBatch* batch) {
  AVCodecContext* c = farmContexts[static_cast<std::size_t>(worker)].get();
  AVFrame* scratch = farmFrames[static_cast<std::size_t>(worker)].get();
  batch->worker = worker;
  {
    std::vector<av::FramePtr> mine;
    {
      std::lock_guard<std::mutex> hold(spentLock);
      mine.swap(spent[static_cast<std::size_t>(worker)]);
    }
    mine.clear();
    std::lock_guard<std::mutex> hold(spentLock);
    if (spent[static_cast<std::size_t>(worker)].empty()) spent[static_cast<std::size_t>(worker)].swap(mine);
  }
  if (longFrames > 0) {
    batch->exact = Prime(c, scratch, batch->primers);
    if (!batch->exact) return;  // the stream's own decoder takes it (DecodeSerially)
  }
  for (FarmedPacket& p : batch->packets) {
    p.decoded = DecodePacket(c, p.packet.get(), scratch, [&](const PacketEvent& e) -> HRESULT {
      FarmedPacket::Event kept{e.kind, e.result, nullptr};
      if (e.frame != nullptr) {
        kept.frame.reset(av_frame_alloc());
        if (!kept.frame) return E_OUTOFMEMORY;
        av_frame_move_ref(kept.frame.get(), const_cast<AVFrame*>(e.frame));
      }
      try {
        p.events.push_back(std::move(kept));
      } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
      }
      return S_OK;
    });
  }
}

HRESULT DecoderCore::Impl::ReplayBatches(std::size_t pending) {
  // Only by count, never by which batch happens to be done: the output then grows at the same
  // writes in every run, and so do the samples it is cut into.
  while (batches.size() > pending) {
    FarmBatch& batch = batches.front();
    farm->Wait(batch.ticket);
    if (!farm->Done(batch.ticket)) return E_UNEXPECTED;
    if (!batch.exact) return DecodeSerially();
    HRESULT hr = S_OK;
    for (FarmedPacket& p : batch.packets) {
      hr = FAILED(p.decoded) ? p.decoded : DecodeTimed(p.packet->size, p.time, [&](const PacketEventSink& on) {
        for (const FarmedPacket::Event& e : p.events) {
          const HRESULT one = on({e.kind, e.result, e.frame.get()});
          if (FAILED(one)) return one;
        }
        return S_OK;
      });
      if (SUCCEEDED(hr) && longFrames > 0) hr = RememberVorbis(p);
      if (FAILED(hr)) break;
    }
    GiveBack(&batch);
    batches.pop_front();  // its frames go
    if (FAILED(hr)) return hr;
    if (sinceRestart.size() > kMaxSinceRestart) return DecodeSerially();
  }
  return S_OK;
}

// The batch's frames to the thread that made them (see spent); where that cannot be had, they
// go here.
void DecoderCore::Impl::GiveBack(FarmBatch* batch) {
  if (batch->worker < 0) return;
  std::lock_guard<std::mutex> hold(spentLock);
  std::vector<av::FramePtr>& to = spent[static_cast<std::size_t>(batch->worker)];
  try {
    for (FarmedPacket& p : batch->packets)
      for (FarmedPacket::Event& e : p.events)
        if (e.frame) to.push_back(std::move(e.frame));
  } catch (const std::bad_alloc&) {
  }
}

// Vorbis, on a farm thread: the decoder brought to the state the stream's one decoder has after
// the primers, from the last primer that restarts it (VorbisLongFrames); false when none does.
bool DecoderCore::Impl::Prime(AVCodecContext* c, AVFrame* scratch, const std::vector<av::PacketPtr>& primers) const {
  if (primers.empty()) return true;  // the stream's first batch, on a decoder that has seen nothing
  const PacketEventSink discard = [](const PacketEvent&) { return S_OK; };
  for (std::size_t from = primers.size(); from-- > 0;) {
    // What decides a restart (a whole long block after a long one) is in the packet's own
    // bytes, whatever this decoder holds; only a decoder that has never decoded gives no frame.
    RestartCheck check{longFrames};
    if (FAILED(DecodePacket(c, primers[from].get(), scratch, [&](const PacketEvent& e) {
          check.On(e);
          return S_OK;
        })))
      return false;
    if (!check.Restarted()) continue;
    for (std::size_t i = from + 1; i < primers.size(); ++i)
      if (FAILED(DecodePacket(c, primers[i].get(), scratch, discard))) return false;
    return true;
  }
  return false;
}

// Vorbis, on the stream's thread: a replayed packet kept for DecodeSerially, all before it
// dropped when it restarted the decoder.
HRESULT DecoderCore::Impl::RememberVorbis(const FarmedPacket& p) {
  RestartCheck check{longFrames};
  for (const FarmedPacket::Event& e : p.events) check.On({e.kind, e.result, e.frame.get()});
  if (check.Restarted()) sinceRestart.clear();
  av::PacketPtr kept;
  const HRESULT hr = RefPacket(p.packet.get(), &kept);
  if (FAILED(hr)) return hr;
  try {
    sinceRestart.push_back(std::move(kept));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// Vorbis: the farm ends (no primer restarts a batch, a header comes, or too long without a
// restart) and the stream's own decoder, brought through the packets since the last restart,
// decodes what the farm still held and all that follows.
HRESULT DecoderCore::Impl::DecodeSerially() {
  farm->Stop();  // the jobs not begun dropped, the others ended: the batches are ours again
  farm.reset();
  const PacketEventSink discard = [](const PacketEvent&) { return S_OK; };
  for (const av::PacketPtr& p : sinceRestart) {
    const HRESULT hr = DecodePacket(ctx.get(), p.get(), frame.get(), discard);
    if (FAILED(hr)) return hr;
  }
  sinceRestart.clear();
  lastSubmitted.clear();
  std::deque<FarmBatch> rest = std::move(batches);
  batches.clear();
  rest.push_back(std::move(filling));
  filling = FarmBatch{};
  for (FarmBatch& b : rest) {
    for (FarmedPacket& p : b.packets) {
      const HRESULT hr = DecodeTimed(p.packet->size, p.time, [&](const PacketEventSink& on) {
        return DecodePacket(ctx.get(), p.packet.get(), frame.get(), on);
      });
      if (FAILED(hr)) return hr;
    }
  }
  return S_OK;
}
