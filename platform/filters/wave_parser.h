// CWaveParser (CLSID_WAVEParser): reads a WAV file from a file source's pull pin and pushes its
// audio, in samples of whole frames, from a streaming thread of its own.
//
//   file source --(IAsyncReader)--> [In  CWaveParser  Out] --(IMemInputPin)--> decoder/encoder
//
// The header is parsed when the input connects; a file that cannot be read fails that
// connection with the reason (SFX_E_NOT_WAVE, SFX_E_NO_FMT_CHUNK, ...), which RenderFile passes
// on. The output type is MEDIATYPE_Audio with the file's format block as FORMAT_WaveFormatEx.
// A compressed file's length is announced as its 'fact' count when it has one, otherwise
// estimated from the byte rate. The file's metadata chunks, read at the same time, travel
// downstream with the stream (IStreamMetadataSink) before its first sample.
#pragma once

#include <mutex>

#include "dshow/base_pin.h"
#include "dshow/output_pin.h"
#include "dshow/pull_input_pin.h"
#include "dshow/push_source.h"
#include "dshow/stream_length.h"
#include "dshow/stream_metadata.h"
#include "filters/wave_header_parser.h"

class CWaveParser;

// Pulls: connects only to a pin that offers IAsyncReader, and takes no pushed samples.
// Tells a decoder downstream the length that a compressed file's 'fact' chunk states.
class CWaveParserOutputPin final : public WithInterfaces<CSourceOutputPin, IStreamLength> {
 public:
  explicit CWaveParserOutputPin(CWaveParser* filter);

  // IStreamLength: S_OK with the 'fact' count of a compressed file that has one.
  HRESULT STDMETHODCALLTYPE GetStreamFrames(LONGLONG* pFrames) override;
  // IStreamLength: PCM's frame count, else 'fact' (when not 0), else the data at the byte rate.
  HRESULT STDMETHODCALLTYPE GetStreamDuration(LONGLONG* pDuration) override;

 protected:
  bool StreamType(CMediaType* mt) override;
  // A compressed stream that nothing downstream takes: SfxCompressedSource(tag), which names
  // the format.
  HRESULT Unwanted(HRESULT hr) override;

 private:
  CWaveParser* parser_;
};

class CWaveParser final : public CPushSourceFilter {
 public:
  CWaveParser();
  ~CWaveParser() override;

  int GetPinCount() override { return 2; }
  CBasePin* GetPin(int n) override;

  // The parsed stream, set while the input is connected (graph thread).
  [[nodiscard]] HRESULT OnReaderConnected(ComPtr<IAsyncReader> reader);
  void OnReaderDisconnected();
  // The output type; false before a header was parsed.
  [[nodiscard]] bool OutputType(CMediaType* mt) const;
  [[nodiscard]] bool StreamInfo(WaveStreamInfo* info) const;

 protected:
  int SourcePinCount() override { return 1; }
  CBaseOutputPin* SourcePin(int n) override { return n == 0 ? &output_ : nullptr; }
  // Streaming thread: whole frames from the data chunk, 64 KiB a sample (at least one frame).
  HRESULT BeginStream(std::vector<REFERENCE_TIME>* durations) override;
  HRESULT FillSample(SourceSample* sample) override;
  // The file's metadata chunks, downstream before the first sample.
  HRESULT SourceMetadata(int n, StreamMetadata* out) override;
  void EndStream() override;

 private:
  // What a run reads; the streaming thread's alone.
  struct Run {
    ComPtr<IAsyncReader> reader;
    WaveStreamInfo info;
    DWORD byteRate = 0;  // compressed data is timed by it, PCM and float by frames
    std::uint64_t perSample = 0;
    std::uint64_t pos = 0, end = 0;
    HRESULT pendingError = S_OK;  // after the whole frames that a shrunken file still had
  };
  // The times of the data bytes [from, to) (offsets from the data chunk's start).
  void SetTimes(SourceSample* sample, std::uint64_t from, std::uint64_t to) const;

  mutable std::mutex lock_;  // guards reader_ and info_
  ComPtr<IAsyncReader> reader_;
  WaveStreamInfo info_;
  StreamMetadata metadata_;
  bool parsed_ = false;
  CPullInputPin<CWaveParser> input_;
  CWaveParserOutputPin output_;
  Run run_;
};

[[nodiscard]] HRESULT CreateWaveParser(REFIID iid, void** ppv);
