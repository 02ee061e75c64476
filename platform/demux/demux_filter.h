// CAvDemuxFilter (CLSID_AvDemultiplexer): the splitter for every source that is not a WAV file.
// It pulls the file's bytes from a file source's IAsyncReader, lets libavformat identify and
// read the container (AvDemuxer), and pushes each audio stream's packets, one packet a sample,
// from a streaming thread of its own.
//
//   file source --(IAsyncReader)--> [In  CAvDemuxFilter  Audio 1, Audio 2, ...] --> decoder
//
// The render finds it among the registered filters, below the WAVE parser, which keeps every
// WAV file: the input takes MEDIASUBTYPE_SfxMediaFile (and an unnamed stream), never
// MEDIASUBTYPE_WAVE. A file that cannot be read fails the input's connection with the reason
// (SFX_E_UNKNOWN_FORMAT, SFX_E_SOURCE_IS_IMAGE, ...), which RenderFile passes on.
//
// One output pin per audio stream, in the file's order. Only the first, "Audio 1", is rendered
// automatically: the others are named "~Audio 2", ..., which a render passes over without
// trying a decoder for each (the file's first audio stream is the one converted).
// Each offers one fixed type (FORMAT_AvStream, see dshow/av_stream_format.h). Before the first
// sample every connected pin gets NewSegment(0, the stream's length); samples carry their
// start and stop times in 100 ns units; a stream ends with EndOfStream, also when the file is
// cut short or damaged past what libavformat can read.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "demux/av_demuxer.h"
#include "dshow/base_pin.h"
#include "dshow/errors.h"
#include "dshow/output_pin.h"
#include "dshow/pull_input_pin.h"
#include "dshow/push_source.h"
#include "dshow/stream_length.h"
#include "dshow/stream_metadata.h"

// {44454D55-5800-4156-8000-534F4E414645}: "DEMUX", "AV", our own.
inline constexpr CLSID CLSID_AvDemultiplexer = GuidFromText("44454D55-5800-4156-8000-534F4E414645");

class CAvDemuxFilter;

// Pulls: connects only to a pin that offers IAsyncReader; probes the file when it connects.
class CAvDemuxOutputPin final : public WithInterfaces<CSourceOutputPin, IStreamLength> {
 public:
  CAvDemuxOutputPin(CAvDemuxFilter* filter, int stream, std::u16string name);
  int Stream() const { return stream_; }
  // IStreamLength: no exact frame count (S_FALSE: the decoder goes by the packets); the
  // container's duration of the stream, when it states one.
  HRESULT STDMETHODCALLTYPE GetStreamFrames(LONGLONG* pFrames) override;
  HRESULT STDMETHODCALLTYPE GetStreamDuration(LONGLONG* pDuration) override;

 protected:
  bool StreamType(CMediaType* mt) override;
  // A stream that nothing downstream takes: SFX_E_NO_AUDIO_DECODER.
  HRESULT Unwanted(HRESULT) override { return SFX_E_NO_AUDIO_DECODER; }

 private:
  CAvDemuxFilter* demux_;
  int stream_;
};

class CAvDemuxFilter final : public CPushSourceFilter {
 public:
  CAvDemuxFilter();
  ~CAvDemuxFilter() override;

  int GetPinCount() override;
  CBasePin* GetPin(int n) override;

  // The file, while the input is connected (graph thread).
  [[nodiscard]] HRESULT OnReaderConnected(ComPtr<IAsyncReader> reader);
  void OnReaderDisconnected();
  // Audio stream n's type and length; false when there is no such stream.
  bool StreamType(int n, CMediaType* mt) const;
  // Audio stream n's duration as the container states it (100 ns), or 0 when unknown.
  REFERENCE_TIME StreamDuration(int n) const;
  // Audio stream n's tags: the container's, then the stream's; empty when there is none.
  std::vector<AvTag> Tags(int n) const;
  // libavformat's name of the container ("flac", "ogg", ...), or "" while unconnected.
  std::string FormatName() const;
  // How many times this filter has opened and probed a file on a connection (for tests: a
  // render that tries it towards several filters in turn probes once).
  int ProbesMade() const { return probes_.load(); }

 protected:
  int SourcePinCount() override;
  CBaseOutputPin* SourcePin(int n) override;
  // Streaming thread: packets of the connected streams, one a sample. A stop reaches a read in
  // progress through the demuxer's cancel.
  HRESULT BeginStream(std::vector<REFERENCE_TIME>* durations) override;
  HRESULT FillSample(SourceSample* sample) override;
  // Stream n's tags (the container's, then the stream's) as INFO ids, downstream before the
  // first sample, for the WAV destination.
  HRESULT SourceMetadata(int n, StreamMetadata* out) override;
  void EndStream() override;

 private:
  struct StreamInfo {
    CMediaType type;
    REFERENCE_TIME duration = 0;
    std::vector<AvTag> tags;
  };
  // What the last connection found, kept when the input disconnects: a render that tries this
  // filter towards one filter after another reconnects it to the same reader, and the file is
  // then probed once, not once a try.
  struct Probe {
    ComPtr<IAsyncReader> reader;
    std::unique_ptr<AvDemuxer> demux;
    std::vector<StreamInfo> streams;
    std::string formatName;
  };

  // The demuxer for a run: the one the connection opened, or a new one from the start.
  [[nodiscard]] HRESULT TakeDemuxer(std::unique_ptr<AvDemuxer>* out);
  // Opens and probes the file behind reader: its streams' types, lengths and tags.
  [[nodiscard]] static HRESULT OpenProbe(const ComPtr<IAsyncReader>& reader, Probe* probe);

  mutable std::mutex lock_;  // guards everything below but the pins' own state
  ComPtr<IAsyncReader> reader_;
  std::unique_ptr<AvDemuxer> opened_;  // from the connection, until the first run takes it
  std::vector<StreamInfo> streams_;
  std::string formatName_;
  CPullInputPin<CAvDemuxFilter> input_;
  // Every output pin ever made, never destroyed before the filter (a pin's reference count is
  // the filter's); the first streams_.size() are the filter's pins.
  std::vector<std::unique_ptr<CAvDemuxOutputPin>> outputs_;
  Probe parked_;
  std::atomic<int> probes_{0};
  std::unique_ptr<AvDemuxer> running_;  // the run's; the streaming thread's alone
};

[[nodiscard]] HRESULT CreateAvDemultiplexer(REFIID iid, void** ppv);
