// Owning holders for every FFmpeg object the platform uses, each freed by its own function.
// Included by implementation files only: no public header of codecs, demux or filters carries
// an FFmpeg type.
//
//   av::FramePtr frame(av_frame_alloc());
//   if (!frame) return E_OUTOFMEMORY;
#pragma once

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

namespace av {

struct CodecContextDeleter {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct ParserDeleter {
  void operator()(AVCodecParserContext* p) const { av_parser_close(p); }
};
struct FrameDeleter {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwrDeleter {
  void operator()(SwrContext* s) const { swr_free(&s); }
};
struct CodecParametersDeleter {
  void operator()(AVCodecParameters* p) const { avcodec_parameters_free(&p); }
};
// An input opened with avformat_open_input (or only allocated): avformat_close_input frees
// both. A custom AVIOContext (AVFMT_FLAG_CUSTOM_IO) is left to its own holder.
struct FormatContextDeleter {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
// A custom AVIOContext and its buffer, which libavformat may have replaced by one of its own.
struct IoContextDeleter {
  void operator()(AVIOContext* io) const {
    av_freep(&io->buffer);
    avio_context_free(&io);
  }
};
// A buffer from av_malloc, e.g. one not yet handed to avio_alloc_context.
struct AvFreeDeleter {
  void operator()(void* p) const { av_free(p); }
};

using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using ParserPtr = std::unique_ptr<AVCodecParserContext, ParserDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using SwrPtr = std::unique_ptr<SwrContext, SwrDeleter>;
using CodecParametersPtr = std::unique_ptr<AVCodecParameters, CodecParametersDeleter>;
using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextDeleter>;
using IoContextPtr = std::unique_ptr<AVIOContext, IoContextDeleter>;
using BufferPtr = std::unique_ptr<unsigned char, AvFreeDeleter>;

// An AVDictionary (options for an open call), freed when it goes out of scope. The open call
// takes &dict and leaves in it what it did not use.
struct ScopedDictionary {
  AVDictionary* dict = nullptr;
  ScopedDictionary() = default;
  ScopedDictionary(const ScopedDictionary&) = delete;
  ScopedDictionary& operator=(const ScopedDictionary&) = delete;
  ~ScopedDictionary() { av_dict_free(&dict); }
};

// An AVChannelLayout that is uninitialised when it goes out of scope.
struct ScopedLayout {
  AVChannelLayout layout{};
  ScopedLayout() = default;
  ScopedLayout(const ScopedLayout&) = delete;
  ScopedLayout& operator=(const ScopedLayout&) = delete;
  ~ScopedLayout() { av_channel_layout_uninit(&layout); }
};

}  // namespace av
