// CWavDestFilter (CLSID_WavDest): wraps an audio stream in a WAV file. Placed in front of the
// File Writer, it delivers the header first, then the audio bytes as they come, and at the end
// patches the sizes and the 'fact' count through the File Writer's seekable stream (IStream).
//
//   [In (MEDIATYPE_Audio, FORMAT_WaveFormatEx)  CWavDestFilter  Out (MEDIATYPE_Stream/WAVE)] -> File Writer
//
// A graph stopped before the end still gets a finished header, so the file is a valid, shorter
// WAV file. Past 4 GiB the file becomes RF64. The stream's length, announced by NewSegment,
// decides the layout: a file that cannot come near 4 GiB gets the classic header ('fmt ' at
// byte 12); one that may, or of unknown length, keeps room for the RF64 header.
#pragma once

#include <atomic>
#include <mutex>

#include "dshow/transform_filter.h"
#include "filters/wav_header_writer.h"

class CWavDestFilter final : public CTransformFilter {
 public:
  CWavDestFilter();

  HRESULT CheckInputType(const AM_MEDIA_TYPE* mt) override;
  HRESULT GetOutputType(int position, CMediaType* mt) override;
  HRESULT CheckOutputType(const AM_MEDIA_TYPE* mt) override;
  HRESULT OnInputConnected() override;
  // Streaming thread.
  HRESULT ProcessInput(IMediaSample* sample) override;
  HRESULT ProcessEndOfStream() override;
  // Streaming thread, before the first sample: the source's metadata, for the header.
  HRESULT ProcessMetadata(const StreamMetadata& metadata) override;
  // Streaming thread, before the first sample: tStop - tStart is the stream's length.
  HRESULT ProcessNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

  // Sizes above this make the file RF64 (tests lower it). Call while stopped.
  void SetRf64LimitForTesting(std::uint64_t limit);

 protected:
  HRESULT OnActive() override;  // a new file: nothing written yet
  HRESULT OnRun() override;
  HRESULT OnInactive() override;  // finishes a header left open by a stop mid-stream

 private:
  [[nodiscard]] HRESULT DeliverBytes(const BYTE* data, std::size_t size);  // streamLock_ held
  [[nodiscard]] HRESULT FinishFile();                                      // streamLock_ held
  // Moves the audio up by shift bytes through the File Writer's stream, last bytes first.
  [[nodiscard]] HRESULT MoveAudioUp(IStream* stream, std::uint64_t shift);  // streamLock_ held

  // Serialises the streaming thread's work with the finishing step of a stop. It is held while
  // delivering downstream (the receive lock of this filter); no other lock is taken under it.
  std::mutex streamLock_;
  WavHeaderWriter header_;
  std::uint64_t rf64Limit_ = WavHeaderWriter::kMaxRiffSize;
  WORD formatTag_ = 0;
  WORD blockAlign_ = 1;
  DWORD avgBytesPerSec_ = 0;
  WORD framesPerBlock_ = 1;  // 0 when only the media times can tell
  bool ran_ = false;         // the graph ran since the last start
  bool headerSent_ = false;
  bool finished_ = false;
  bool failed_ = false;
  std::uint64_t dataBytes_ = 0;
  std::uint64_t frames_ = 0;  // from the samples' media times
  bool haveMediaTimes_ = false;
};

[[nodiscard]] HRESULT CreateWavDest(REFIID iid, void** ppv);
