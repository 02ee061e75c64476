// AvDemuxer: libavformat over a file source's IAsyncReader. It identifies the container from
// its bytes (never from a name), lists the audio streams and reads their packets. It has no
// pins and no thread, so that the fuzzer drives exactly the code the filter runs.
//
//   AvDemuxer demux;
//   if (FAILED(demux.Open(reader))) ...;       // the reason: SFX_E_UNKNOWN_FORMAT, ...
//   demux.MediaType(0, &mt);                    // MEDIATYPE_Audio / FORMAT_AvStream
//   AvPacket p;
//   while (demux.ReadPacket(&p) == S_OK) ...;  // S_FALSE at the end
//
// Everything libavformat does is bounded: the bytes it reads to identify the format and to
// find the streams' parameters, the media time it analyses, and the wall-clock time of opening
// and of each packet read (an interrupt callback). WAV files are refused (the WAVE parser reads
// them), and so is any format whose streams hold no audio: images, subtitles, text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dshow/mediatypes.h"
#include "dshow/strmif.h"

// One metadata entry (a tag) as libavformat names it: "title", "artist", "album", ...
struct AvTag {
  std::string key;
  std::string value;
};

// One packet of an audio stream. data stays valid until the next ReadPacket or Close.
struct AvPacket {
  int stream = -1;  // the audio stream, 0 .. AudioStreamCount() - 1
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  REFERENCE_TIME start = 0;  // 100 ns units from the stream's start
  REFERENCE_TIME stop = 0;   // start when the packet's duration is unknown
  bool keyFrame = true;
};

class AvDemuxer {
 public:
  AvDemuxer();
  ~AvDemuxer();
  AvDemuxer(const AvDemuxer&) = delete;
  AvDemuxer& operator=(const AvDemuxer&) = delete;

  // Asked between reads; true stops the read in progress (E_ABORT). Set before Open.
  void SetCancel(std::function<bool()> cancel);

  // Identifies the format and opens it. The reader is weak: the caller holds it until Close.
  // Failures: SFX_E_SOURCE_EMPTY, SFX_E_UNKNOWN_FORMAT, SFX_E_SOURCE_IS_IMAGE,
  // SFX_E_NO_AUDIO_STREAM, SFX_E_DEMUX_DAMAGED, SFX_E_DEMUX_TIMEOUT, the reader's own failure,
  // E_OUTOFMEMORY, and VFW_E_TYPE_NOT_ACCEPTED for a WAV file.
  [[nodiscard]] HRESULT Open(IAsyncReader* reader);
  void Close();

  // libavformat's short name of the container ("flac", "mp3", "ogg", ...), or "".
  std::string FormatName() const;
  int AudioStreamCount() const;
  // The stream's type: MEDIATYPE_Audio, AvStreamSubtype(codec), FORMAT_AvStream.
  [[nodiscard]] HRESULT MediaType(int stream, CMediaType* mt) const;
  // The stream's length in 100 ns units, or 0 when libavformat does not know it.
  REFERENCE_TIME Duration(int stream) const;
  // The container's tags, then the stream's (Vorbis comments live there), in their order.
  std::vector<AvTag> Tags(int stream) const;

  // The next packet of an audio stream: S_OK, S_FALSE at the end of what can be read (a
  // truncated or damaged file ends there too), or a failure: the reader's, E_ABORT when
  // cancelled, SFX_E_DEMUX_TIMEOUT.
  [[nodiscard]] HRESULT ReadPacket(AvPacket* packet);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
