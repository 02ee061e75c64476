/*
 * Turns one libavformat stream into a media type: its codec parameters and timing become the
 * format block, its codec id the subtype.
 */
#include "demux/stream_media_type.h"

#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "av/stream_format.h"
#include "dshow/av_stream_format.h"

HRESULT AvStreamMediaType(const AVStream& stream, std::int64_t durationSamples, CMediaType* mt) {
  if (mt == nullptr) return E_POINTER;
  std::vector<BYTE> block;
  // Built before mt is touched, so a stream that cannot be described leaves the caller's type as
  // it was.
  const HRESULT hr =
      av::StreamFormatFromParameters(*stream.codecpar, av::StreamTiming{stream.time_base, durationSamples}, &block);
  if (FAILED(hr)) return hr;
  mt->Clear();
  mt->majortype = MEDIATYPE_Audio;
  mt->subtype = AvStreamSubtype(stream.codecpar->codec_id);
  mt->formattype = FORMAT_AvStream;
  mt->bFixedSizeSamples = FALSE;
  mt->bTemporalCompression = FALSE;
  mt->lSampleSize = 0;
  return mt->SetFormat(block.data(), static_cast<ULONG>(block.size()));
}
