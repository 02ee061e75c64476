// StreamMetadata: what a source says about itself (tags, broadcast data, cue points, iXML, ID3),
// and IStreamMetadataSink, through which it travels downstream with the stream, after
// GStreamer's sticky tag event: a source delivers it on its streaming thread after NewSegment
// and before the first sample; every filter between passes it along untouched (the transform
// base does); only the WAV destination writes it. The decoders and the codecs know nothing of it.
//
//   output.DeliverMetadata(meta);   // a source's streaming thread (CPushSourceFilter does it)
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "com/types.h"
#include "com/unknwn.h"

// A source's metadata holds at most this many bytes in all; what does not fit is dropped.
constexpr std::size_t kMaxStreamMetadataBytes = 16u << 20;

struct StreamCuePoint {
  std::uint32_t id = 0;
  std::uint64_t frame = 0;  // at StreamMetadata::sampleRate
};

struct StreamMetadata {
  DWORD sampleRate = 0;  // the rate that the positions below count in: the source's
  // INFO ids (FourCC, e.g. 'INAM') and their texts, in the source's order, without ISFT.
  std::vector<std::pair<std::uint32_t, std::string>> info;
  std::vector<BYTE> bext;  // a 'bext' chunk's payload, at least its 602 fixed bytes
  std::vector<StreamCuePoint> cues;
  std::vector<BYTE> adtl;   // the subchunks of a LIST/adtl (labels and notes of the cue points)
  std::vector<BYTE> ixml;   // an 'iXML' chunk's payload
  std::uint32_t id3Id = 0;  // 'id3 ' or 'ID3 '
  std::vector<BYTE> id3;    // its payload, an ID3v2 tag

  bool Empty() const {
    return info.empty() && bext.empty() && cues.empty() && adtl.empty() && ixml.empty() && id3.empty();
  }
};

// On an input pin that takes the stream's metadata. Streaming thread, before the first sample of
// a run; the callee copies what it keeps. S_OK; E_POINTER; E_OUTOFMEMORY. A failure never
// fails the stream: the audio matters more than its tags.
struct IStreamMetadataSink : IUnknown {
  SFX_INTERFACE(IStreamMetadataSink, IUnknown, "6C1E8A52-3D47-4F1B-9C2A-5B7E0D4F8A32");
  virtual HRESULT STDMETHODCALLTYPE ReceiveMetadata(const StreamMetadata* metadata) = 0;
};
SFX_DEFINE_IID(IStreamMetadataSink);
