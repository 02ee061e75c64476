// CAudioDecoderFilter (CLSID_AudioDecoder): compressed audio in, PCM out, on libavcodec. It is
// a registered filter that the render inserts by itself when a filter of the graph refuses a
// compressed stream:
//
//   WAVE parser --(IMA ADPCM, MP3, ...)--> [In  CAudioDecoderFilter  Out] --(PCM)--> codec
//   demultiplexer --(AV_STREAM_FORMAT)--> [In  CAudioDecoderFilter  Out] --(PCM)--> codec
//
// It takes every WAVE format tag in DecoderTags() and every AV_STREAM_FORMAT stream whose
// codec this libavcodec decodes, and refuses PCM and float WAVE types, which need no decoder.
// The output is PCM at the stream's rate and channel count, in the decoder's own precision
// first (32-bit float for a float decoder, 32-bit integer above 16 bits), 16-bit second. The
// decoded length is the one the upstream pin states through IStreamLength (a WAV file's
// 'fact'), after the stream's stated encoder delay; samples carry their frames as media times.
// It is not a member of the audio compressor category: the catalogue never lists it.
#pragma once

#include <mutex>
#include <vector>

#include "codecs/decoder_core.h"
#include "com/class_registry.h"
#include "dshow/core_transform.h"

inline constexpr CLSID CLSID_AudioDecoder = GuidFromText("5F3A9C10-7E21-4B8D-9A6E-0F1C2D3E4D00");

// The merit that puts the decoder among the filters a render may add (MERIT_NORMAL).
constexpr DWORD kAudioDecoderMerit = 0x00600000;

class CAudioDecoderFilter final : public CCoreTransformFilter {
 public:
  CAudioDecoderFilter();
  ~CAudioDecoderFilter() override;

  HRESULT CheckInputType(const AM_MEDIA_TYPE* mt) override;
  HRESULT GetOutputType(int position, CMediaType* mt) override;
  HRESULT CheckOutputType(const AM_MEDIA_TYPE* mt) override;
  HRESULT OnInputConnected() override;
  void OnInputDisconnected() override;

 protected:
  // Opens the decoder for the connected types; the stream's SfxUndecodableSource when it
  // cannot, so that Pause and Run fail with a message that names the format.
  HRESULT OnActive() override;
  HRESULT OnInactive() override;

  // The core, under StreamLock() on the streaming thread; a sample's times go with its bytes.
  bool CoreIsOpen() override { return core_.IsOpen(); }
  HRESULT WriteToCore(const BYTE* data, std::size_t length, IMediaSample* sample) override;
  HRESULT FinishCore() override { return core_.Finish(); }
  CoreOutput PeekCoreOutput() override { return {core_.Output(), -1}; }
  void ConsumeCoreOutput() override { core_.ConsumeOutput(); }
  // The end: a source that yields nothing of a declared length fails, one that ends well
  // before it is reported.
  void OnCoreFinished(long long framesOut) override;
  HRESULT AfterEndOfStream() override;

 private:
  // The frames the upstream pin says the stream holds, or -1.
  long long StatedLength();
  // After the drain: a source that yields nothing of a declared length fails, one that ends
  // well before it is reported (IsSourceShort).
  [[nodiscard]] HRESULT CheckLength(long long got, long long declared, long long slack);

  std::mutex planLock_;  // guards plan_ and planned_ (graph thread; read by the output pin)
  DecoderOutput plan_;
  bool planned_ = false;

  // Under StreamLock().
  DecoderCore core_;
  long long declared_ = -1;  // the frames the source declares ('fact', the container's), or -1
  DWORD outRate_ = 0;        // the output's, for the short-source notice
  struct End {
    long long got = 0, declared = -1, slack = 0;
  } end_;  // what the finished stream gave, for the check after its last samples
};

// Registers the decoder as a class and as a filter the render may insert, with its merit.
void RegisterAudioDecoder(ClassRegistry& registry);
