#include "demux/av_demuxer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string_view>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/mathematics.h>
}

#include "com/le_bytes.h"
#include "av/error.h"
#include "av/holders.h"
#include "av/log.h"
#include "demux/async_reader_io.h"
#include "demux/stream_media_type.h"
#include "dshow/errors.h"

namespace {

// A duration rescaled from a file's own time base: a hostile base (a huge numerator) overflows,
// and av_rescale then answers INT64_MIN; such a length is unknown, never negative.
std::int64_t KnownOr(std::int64_t rescaled, std::int64_t unknown) { return rescaled > 0 ? rescaled : unknown; }

using Clock = std::chrono::steady_clock;

// Identifying the format: libavformat doubles its probe from 2 KiB up to this; 1 MiB also sees
// past a large ID3v2 tag (cover art) to the first MP3 frames.
constexpr int kFormatProbeBytes = 1 << 20;
// Finding the streams' parameters: at most these bytes and this much media time.
constexpr std::int64_t kStreamProbeBytes = 5 << 20;
constexpr std::int64_t kAnalyzeMicroseconds = 5 * AV_TIME_BASE;
// Wall-clock limits, far above what a local file needs: a file that makes libavformat spin
// fails with SFX_E_DEMUX_TIMEOUT instead of hanging the job.
constexpr auto kOpenTime = std::chrono::seconds(10);
constexpr auto kPacketTime = std::chrono::seconds(10);
// Consecutive packets that libavformat reports unreadable before the stream counts as ended.
constexpr int kMaxBadPackets = 64;
// What a stream must declare to be read at all.
constexpr int kMaxChannels = 64;
constexpr int kMaxSampleRate = 768000;

constexpr AVRational kHundredNs{1, 10'000'000};

// Below this score libavformat only guesses (libavformat's own retry threshold): a format named
// that weakly is not taken, so random bytes never pass for MP3 or raw audio.
constexpr int kMinProbeScore = AVPROBE_SCORE_RETRY + 1;

bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Still and animated image formats: libavformat reads each as a video stream.
bool IsImageFormat(const AVInputFormat& f) {
  const std::string_view name = f.name != nullptr ? f.name : "";
  return EndsWith(name, "_pipe") || name == "image2" || name == "gif" || name == "apng" || name == "ico" ||
         name == "webp" || name == "jpegxl_anim";
}

bool IsUsableAudio(const AVStream& st) {
  const AVCodecParameters& p = *st.codecpar;
  return p.codec_type == AVMEDIA_TYPE_AUDIO && p.codec_id != AV_CODEC_ID_NONE && p.sample_rate > 0 &&
         p.sample_rate <= kMaxSampleRate && p.ch_layout.nb_channels > 0 && p.ch_layout.nb_channels <= kMaxChannels;
}

void AppendTags(const AVDictionary* dict, std::vector<AvTag>* out) {
  const AVDictionaryEntry* e = nullptr;
  while ((e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX)) != nullptr) out->push_back({e->key, e->value});
}

// The samples at the end of a packet that are padding: libavformat's skip side data (MP3's
// LAME tag, Opus's end trimming, Matroska's DiscardPadding).
std::int64_t DiscardedSamples(const AVPacket& p) {
  std::size_t size = 0;
  const uint8_t* side = av_packet_get_side_data(&p, AV_PKT_DATA_SKIP_SAMPLES, &size);
  if (side == nullptr || size < 8) return 0;
  return le::Read32(side + 4);
}

// The stop time the decoder cuts the stream's end at: the packet's end less its padding. Where
// the time base cannot express one sample (Matroska's milliseconds) a duration is rounded, so
// it tells nothing of a trim: such a packet has no stop (start), unless it states padding.
// The header packets of a second Ogg Opus file joined on (a chained link): libavformat passes
// them on as audio packets, which the decoder cannot decode.
bool IsChainedOpusHeader(const AVPacket& p, const AVStream& st) {
  if (st.codecpar->codec_id != AV_CODEC_ID_OPUS || p.size < 8) return false;
  return std::memcmp(p.data, "OpusHead", 8) == 0 || std::memcmp(p.data, "OpusTags", 8) == 0;
}

// Ogg's granule positions already end the last packet where the audio ends, and libavformat
// gives the same trim again as side data: there the times alone say it.
REFERENCE_TIME TrimmedStop(const AVPacket& p, const AVStream& st, bool trimInTimes, REFERENCE_TIME start,
                           REFERENCE_TIME stop) {
  const int rate = st.codecpar->sample_rate;
  const bool exact = st.time_base.num > 0 && static_cast<std::int64_t>(st.time_base.num) * rate <= st.time_base.den;
  const std::int64_t discarded = trimInTimes ? 0 : DiscardedSamples(p);
  if (discarded <= 0) return exact ? stop : start;
  const REFERENCE_TIME cut = av_rescale(discarded, 10'000'000, rate);
  // A packet that is padding throughout still stops (100 ns after its start), so that the
  // decoder cuts it.
  return std::max(start + 1, stop - cut);
}

}  // namespace

struct AvDemuxer::Impl {
  std::function<bool()> cancel;
  Clock::time_point deadline{};
  bool timedOut = false;
  bool cancelled = false;
  bool trimInTimes = false;  // the end trim is in the packets' times (Ogg)
  int lowRate = 0;           // an audio stream below the lowest rate converted

  // Declared in the order they are made: the context reads through io, so it goes first.
  std::unique_ptr<AsyncReaderIo> io;
  av::FormatContextPtr ctx;
  av::PacketPtr packet;
  std::vector<int> audio;            // our stream n -> libavformat's index
  std::vector<int> ours;             // libavformat's index -> our n, or -1
  std::vector<std::int64_t> origin;  // per audio stream: the time stamp of its start
  std::vector<REFERENCE_TIME> next;  // per audio stream: where the last packet ended

  static int Interrupt(void* opaque) {
    auto* self = static_cast<Impl*>(opaque);
    if (self->cancel && self->cancel()) {
      self->cancelled = true;
      return 1;
    }
    if (Clock::now() > self->deadline) {
      self->timedOut = true;
      return 1;
    }
    return 0;
  }

  // Why libavformat failed: the reader's failure, a cancel or the clock first, then running
  // out of memory, else fallback (also for a result of 0 or more that is not good enough).
  HRESULT Reason(int err, HRESULT fallback) const {
    if (FAILED(io->ReadError())) return io->ReadError();
    if (cancelled) return E_ABORT;
    if (timedOut) return SFX_E_DEMUX_TIMEOUT;
    return err < 0 ? HResultFromAvError(err, fallback) : fallback;
  }

  // The steps of Open; a failure leaves what was made for Close.
  [[nodiscard]] HRESULT Open(IAsyncReader* reader);
  [[nodiscard]] HRESULT OpenIo(IAsyncReader* reader);
  [[nodiscard]] HRESULT Identify(const AVInputFormat** out) const;
  [[nodiscard]] HRESULT OpenInput(const AVInputFormat& format);
  [[nodiscard]] HRESULT ListAudioStreams();

  const AVStream& Stream(int n) const { return *ctx->streams[audio[static_cast<std::size_t>(n)]]; }

  // A duration that libavformat estimated from the bit rate is no statement of the file's.
  std::int64_t DurationSamples(int n) const {
    const AVStream& st = Stream(n);
    const int rate = st.codecpar->sample_rate;
    if (ctx->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE) return -1;
    if (st.duration != AV_NOPTS_VALUE && st.duration > 0)
      return KnownOr(av_rescale_q(st.duration, st.time_base, AVRational{1, rate}), -1);
    if (ctx->duration != AV_NOPTS_VALUE && ctx->duration > 0)
      return KnownOr(av_rescale(ctx->duration, rate, AV_TIME_BASE), -1);
    return -1;
  }
};

AvDemuxer::AvDemuxer() : impl_(std::make_unique<Impl>()) {}

AvDemuxer::~AvDemuxer() { Close(); }

void AvDemuxer::SetCancel(std::function<bool()> cancel) { impl_->cancel = std::move(cancel); }

void AvDemuxer::Close() {
  Impl& m = *impl_;
  m.packet.reset();
  m.ctx.reset();  // leaves our own AVIOContext alone (AVFMT_FLAG_CUSTOM_IO)
  m.io.reset();
  m.audio.clear();
  m.ours.clear();
  m.origin.clear();
  m.next.clear();
  m.timedOut = m.cancelled = false;
}

HRESULT AvDemuxer::Open(IAsyncReader* reader) {
  if (reader == nullptr) return E_POINTER;
  Close();
  av::QuietLogging();  // before the first probe: libavformat reports what it estimates
  const HRESULT hr = impl_->Open(reader);
  if (FAILED(hr)) Close();
  return hr;
}

HRESULT AvDemuxer::Impl::Open(IAsyncReader* reader) {
  HRESULT hr = OpenIo(reader);
  if (FAILED(hr)) return hr;
  const AVInputFormat* format = nullptr;
  hr = Identify(&format);
  if (FAILED(hr)) return hr;
  hr = OpenInput(*format);
  if (FAILED(hr)) return hr;
  hr = ListAudioStreams();
  if (FAILED(hr)) return hr;
  packet.reset(av_packet_alloc());
  return packet ? S_OK : E_OUTOFMEMORY;
}

HRESULT AvDemuxer::Impl::OpenIo(IAsyncReader* reader) {
  try {
    io = std::make_unique<AsyncReaderIo>(reader);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  const HRESULT hr = io->Open();
  if (FAILED(hr)) return hr;
  if (io->Size() == 0) return SFX_E_SOURCE_EMPTY;
  deadline = Clock::now() + kOpenTime;
  return S_OK;
}

// The format, by content only (no file name), so that the score is judged before anything is
// opened.
HRESULT AvDemuxer::Impl::Identify(const AVInputFormat** out) const {
  const AVInputFormat* format = nullptr;
  const int score = av_probe_input_buffer2(io->Context(), &format, "", nullptr, 0, kFormatProbeBytes);
  if (score < kMinProbeScore || format == nullptr) return Reason(score, SFX_E_UNKNOWN_FORMAT);
  if (std::strcmp(format->name, "wav") == 0) return VFW_E_TYPE_NOT_ACCEPTED;  // the WAVE parser's
  if (IsImageFormat(*format)) return SFX_E_SOURCE_IS_IMAGE;
  if ((format->flags & AVFMT_NOFILE) != 0) return SFX_E_UNKNOWN_FORMAT;
  *out = format;
  return S_OK;
}

HRESULT AvDemuxer::Impl::OpenInput(const AVInputFormat& format) {
  AVFormatContext* c = avformat_alloc_context();
  if (c == nullptr) return E_OUTOFMEMORY;
  c->pb = io->Context();
  c->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_DISCARD_CORRUPT;
  c->probesize = kStreamProbeBytes;
  c->format_probesize = kFormatProbeBytes;
  c->max_analyze_duration = kAnalyzeMicroseconds;
  c->interrupt_callback = AVIOInterruptCB{&Impl::Interrupt, this};
  const int err = avformat_open_input(&c, "", &format, nullptr);  // frees the context on failure
  if (err < 0) return Reason(err, SFX_E_DEMUX_DAMAGED);
  ctx.reset(c);
  // Parameters that could not all be found are no failure (the decoder finds the rest); the
  // reader's failure, a cancel, the clock and running out of memory are.
  const int found = avformat_find_stream_info(ctx.get(), nullptr);
  return found < 0 ? Reason(found, S_OK) : S_OK;
}

HRESULT AvDemuxer::Impl::ListAudioStreams() {
  lowRate = 0;
  try {
    ours.assign(ctx->nb_streams, -1);
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
      AVStream& st = *ctx->streams[i];
      const int rate = st.codecpar->sample_rate;
      const bool low = rate > 0 && rate < static_cast<int>(kMinWaveSampleRate);
      if (low && st.codecpar->codec_type == AVMEDIA_TYPE_AUDIO) lowRate = rate;
      if (!low && IsUsableAudio(st)) {
        ours[i] = static_cast<int>(audio.size());
        audio.push_back(static_cast<int>(i));
        origin.push_back(st.start_time);
        next.push_back(0);
      } else {
        st.discard = AVDISCARD_ALL;  // video, cover art, subtitles, data: not even read
      }
    }
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  trimInTimes = std::strcmp(ctx->iformat->name, "ogg") == 0;
  // A stream below the lowest rate converted is refused by its rate, before anything is read.
  if (audio.empty()) return lowRate > 0 ? SfxLowSampleRate(static_cast<WORD>(lowRate)) : SFX_E_NO_AUDIO_STREAM;
  return S_OK;
}

std::string AvDemuxer::FormatName() const {
  const Impl& m = *impl_;
  return m.ctx != nullptr && m.ctx->iformat != nullptr ? m.ctx->iformat->name : "";
}

int AvDemuxer::AudioStreamCount() const { return static_cast<int>(impl_->audio.size()); }

HRESULT AvDemuxer::MediaType(int stream, CMediaType* mt) const {
  if (mt == nullptr) return E_POINTER;
  if (stream < 0 || stream >= AudioStreamCount()) return E_INVALIDARG;
  return AvStreamMediaType(impl_->Stream(stream), impl_->DurationSamples(stream), mt);
}

REFERENCE_TIME AvDemuxer::Duration(int stream) const {
  if (stream < 0 || stream >= AudioStreamCount()) return 0;
  const Impl& m = *impl_;
  const AVStream& st = m.Stream(stream);
  if (st.duration != AV_NOPTS_VALUE && st.duration > 0)
    return KnownOr(av_rescale_q(st.duration, st.time_base, kHundredNs), 0);
  if (m.ctx->duration != AV_NOPTS_VALUE && m.ctx->duration > 0)
    return KnownOr(av_rescale_q(m.ctx->duration, AV_TIME_BASE_Q, kHundredNs), 0);
  return 0;
}

std::vector<AvTag> AvDemuxer::Tags(int stream) const {
  std::vector<AvTag> tags;
  if (stream < 0 || stream >= AudioStreamCount()) return tags;
  AppendTags(impl_->ctx->metadata, &tags);
  AppendTags(impl_->Stream(stream).metadata, &tags);
  return tags;
}

HRESULT AvDemuxer::ReadPacket(AvPacket* out) {
  if (out == nullptr) return E_POINTER;
  Impl& m = *impl_;
  if (m.ctx == nullptr || m.packet == nullptr) return E_UNEXPECTED;
  m.deadline = Clock::now() + kPacketTime;
  int bad = 0;
  for (;;) {
    av_packet_unref(m.packet.get());
    const int err = av_read_frame(m.ctx.get(), m.packet.get());
    if (err < 0) {
      const HRESULT hr = m.Reason(err, S_OK);  // S_OK: not the reader, the clock nor memory
      if (FAILED(hr)) return hr;
      // Anything else ends the stream with what was read: a file cut short, or damage that
      // libavformat cannot get past. A few bad packets in a row it may still get past.
      if (err == AVERROR_EOF || avio_feof(m.ctx->pb) || ++bad > kMaxBadPackets) return S_FALSE;
      continue;
    }
    bad = 0;
    const int index = m.packet->stream_index;
    if (index < 0 || static_cast<std::size_t>(index) >= m.ours.size() || m.ours[static_cast<std::size_t>(index)] < 0)
      continue;
    if (m.packet->size <= 0 || m.packet->data == nullptr) continue;
    if (IsChainedOpusHeader(*m.packet, *m.ctx->streams[index])) continue;
    const int n = m.ours[static_cast<std::size_t>(index)];
    const auto un = static_cast<std::size_t>(n);
    const AVStream& st = *m.ctx->streams[index];

    std::int64_t ts = m.packet->pts != AV_NOPTS_VALUE ? m.packet->pts : m.packet->dts;
    if (ts != AV_NOPTS_VALUE && m.origin[un] == AV_NOPTS_VALUE) m.origin[un] = ts;
    REFERENCE_TIME start = m.next[un];
    std::int64_t fromOrigin = 0;
    if (ts != AV_NOPTS_VALUE && !__builtin_sub_overflow(ts, m.origin[un], &fromOrigin))
      start = av_rescale_q(fromOrigin, st.time_base, kHundredNs);
    REFERENCE_TIME stop = start;
    if (m.packet->duration > 0) {
      const REFERENCE_TIME length = av_rescale_q(m.packet->duration, st.time_base, kHundredNs);
      if (__builtin_add_overflow(start, length, &stop)) stop = start;
    }
    m.next[un] = stop;
    stop = TrimmedStop(*m.packet, st, m.trimInTimes, start, stop);

    out->stream = n;
    out->data = m.packet->data;
    out->size = static_cast<std::size_t>(m.packet->size);
    out->start = start;
    out->stop = stop;
    out->keyFrame = (m.packet->flags & AV_PKT_FLAG_KEY) != 0;
    return S_OK;
  }
}
