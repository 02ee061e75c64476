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

#include "demux/async_reader_io.h"
#include "demux/stream_media_type.h"
#include "dshow/errors.h"

namespace {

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
  return side[4] | (side[5] << 8) | (side[6] << 16) | (static_cast<std::int64_t>(side[7]) << 24);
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

struct CAvDemuxer::Impl {
  std::function<bool()> cancel;
  Clock::time_point deadline{};
  bool timedOut = false;
  bool cancelled = false;
  bool trimInTimes = false;  // the end trim is in the packets' times (Ogg)

  std::unique_ptr<CAsyncReaderIo> io;
  AVFormatContext* ctx = nullptr;
  AVPacket* packet = nullptr;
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

  // Why libavformat failed: the reader's failure, a cancel or the clock first, else fallback.
  HRESULT Reason(int err, HRESULT fallback) const {
    if (FAILED(io->ReadError())) return io->ReadError();
    if (cancelled) return E_ABORT;
    if (timedOut) return SFX_E_DEMUX_TIMEOUT;
    if (err == AVERROR(ENOMEM)) return E_OUTOFMEMORY;
    return fallback;
  }

  const AVStream& Stream(int n) const { return *ctx->streams[audio[static_cast<std::size_t>(n)]]; }

  std::int64_t DurationSamples(int n) const {
    const AVStream& st = Stream(n);
    const int rate = st.codecpar->sample_rate;
    if (st.duration != AV_NOPTS_VALUE && st.duration > 0)
      return av_rescale_q(st.duration, st.time_base, AVRational{1, rate});
    if (ctx->duration != AV_NOPTS_VALUE && ctx->duration > 0) return av_rescale(ctx->duration, rate, AV_TIME_BASE);
    return -1;
  }
};

CAvDemuxer::CAvDemuxer() : impl_(std::make_unique<Impl>()) {}

CAvDemuxer::~CAvDemuxer() { Close(); }

void CAvDemuxer::SetCancel(std::function<bool()> cancel) { impl_->cancel = std::move(cancel); }

void CAvDemuxer::Close() {
  Impl& m = *impl_;
  av_packet_free(&m.packet);
  avformat_close_input(&m.ctx);  // leaves our own AVIOContext alone (AVFMT_FLAG_CUSTOM_IO)
  m.io.reset();
  m.audio.clear();
  m.ours.clear();
  m.origin.clear();
  m.next.clear();
  m.timedOut = m.cancelled = false;
}

HRESULT CAvDemuxer::Open(IAsyncReader* reader) {
  if (reader == nullptr) return E_POINTER;
  Close();
  Impl& m = *impl_;
  try {
    m.io = std::make_unique<CAsyncReaderIo>(reader);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  HRESULT hr = m.io->Open();
  if (FAILED(hr)) {
    Close();
    return hr;
  }
  if (m.io->Size() == 0) {
    Close();
    return SFX_E_SOURCE_EMPTY;
  }
  m.deadline = Clock::now() + kOpenTime;

  // Identify the format ourselves, by content only (no file name), so that the score can be
  // judged before anything is opened.
  const AVInputFormat* format = nullptr;
  const int score = av_probe_input_buffer2(m.io->Context(), &format, "", nullptr, 0, kFormatProbeBytes);
  if (score < kMinProbeScore || format == nullptr) {
    hr = m.Reason(score, SFX_E_UNKNOWN_FORMAT);
    Close();
    return hr;
  }
  if (std::strcmp(format->name, "wav") == 0) {
    Close();
    return VFW_E_TYPE_NOT_ACCEPTED;  // the WAVE parser's, with its own policy
  }
  if (IsImageFormat(*format)) {
    Close();
    return SFX_E_SOURCE_IS_IMAGE;
  }
  if ((format->flags & AVFMT_NOFILE) != 0) {
    Close();
    return SFX_E_UNKNOWN_FORMAT;
  }

  m.ctx = avformat_alloc_context();
  if (m.ctx == nullptr) {
    Close();
    return E_OUTOFMEMORY;
  }
  m.ctx->pb = m.io->Context();
  m.ctx->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_DISCARD_CORRUPT;
  m.ctx->probesize = kStreamProbeBytes;
  m.ctx->format_probesize = kFormatProbeBytes;
  m.ctx->max_analyze_duration = kAnalyzeMicroseconds;
  m.ctx->interrupt_callback = AVIOInterruptCB{&Impl::Interrupt, &m};
  int err = avformat_open_input(&m.ctx, "", format, nullptr);  // frees the context on failure
  if (err < 0) {
    hr = m.Reason(err, SFX_E_DEMUX_DAMAGED);
    Close();
    return hr;
  }
  err = avformat_find_stream_info(m.ctx, nullptr);
  if (err < 0 && (FAILED(m.io->ReadError()) || m.timedOut || m.cancelled || err == AVERROR(ENOMEM))) {
    hr = m.Reason(err, SFX_E_DEMUX_DAMAGED);
    Close();
    return hr;
  }

  int lowRate = 0;  // an audio stream below the lowest rate converted
  try {
    m.ours.assign(m.ctx->nb_streams, -1);
    for (unsigned i = 0; i < m.ctx->nb_streams; ++i) {
      AVStream& st = *m.ctx->streams[i];
      const int rate = st.codecpar->sample_rate;
      const bool low = rate > 0 && rate < static_cast<int>(kMinWaveSampleRate);
      if (low && st.codecpar->codec_type == AVMEDIA_TYPE_AUDIO) lowRate = rate;
      if (!low && IsUsableAudio(st)) {
        m.ours[i] = static_cast<int>(m.audio.size());
        m.audio.push_back(static_cast<int>(i));
        m.origin.push_back(st.start_time);
        m.next.push_back(0);
      } else {
        st.discard = AVDISCARD_ALL;  // video, cover art, subtitles, data: not even read
      }
    }
  } catch (const std::bad_alloc&) {
    Close();
    return E_OUTOFMEMORY;
  }
  if (m.audio.empty()) {
    Close();
    return lowRate > 0 ? SfxLowSampleRate(static_cast<WORD>(lowRate)) : SFX_E_NO_AUDIO_STREAM;
  }
  m.trimInTimes = std::strcmp(m.ctx->iformat->name, "ogg") == 0;
  m.packet = av_packet_alloc();
  if (m.packet == nullptr) {
    Close();
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

std::string CAvDemuxer::FormatName() const {
  const Impl& m = *impl_;
  return m.ctx != nullptr && m.ctx->iformat != nullptr ? m.ctx->iformat->name : "";
}

int CAvDemuxer::AudioStreamCount() const { return static_cast<int>(impl_->audio.size()); }

HRESULT CAvDemuxer::MediaType(int stream, CMediaType* mt) const {
  if (mt == nullptr) return E_POINTER;
  if (stream < 0 || stream >= AudioStreamCount()) return E_INVALIDARG;
  return AvStreamMediaType(impl_->Stream(stream), impl_->DurationSamples(stream), mt);
}

REFERENCE_TIME CAvDemuxer::Duration(int stream) const {
  if (stream < 0 || stream >= AudioStreamCount()) return 0;
  const Impl& m = *impl_;
  const AVStream& st = m.Stream(stream);
  if (st.duration != AV_NOPTS_VALUE && st.duration > 0) return av_rescale_q(st.duration, st.time_base, kHundredNs);
  if (m.ctx->duration != AV_NOPTS_VALUE && m.ctx->duration > 0)
    return av_rescale_q(m.ctx->duration, AV_TIME_BASE_Q, kHundredNs);
  return 0;
}

std::vector<AvTag> CAvDemuxer::Tags(int stream) const {
  std::vector<AvTag> tags;
  if (stream < 0 || stream >= AudioStreamCount()) return tags;
  AppendTags(impl_->ctx->metadata, &tags);
  AppendTags(impl_->Stream(stream).metadata, &tags);
  return tags;
}

HRESULT CAvDemuxer::ReadPacket(AvPacket* out) {
  if (out == nullptr) return E_POINTER;
  Impl& m = *impl_;
  if (m.ctx == nullptr || m.packet == nullptr) return E_UNEXPECTED;
  m.deadline = Clock::now() + kPacketTime;
  int bad = 0;
  for (;;) {
    av_packet_unref(m.packet);
    const int err = av_read_frame(m.ctx, m.packet);
    if (err < 0) {
      if (FAILED(m.io->ReadError()) || m.cancelled || m.timedOut || err == AVERROR(ENOMEM)) return m.Reason(err, E_FAIL);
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
