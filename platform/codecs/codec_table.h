// The catalogue of the codecs this program can offer: one immutable descriptor per codec, each
// with its formats (every WAVEFORMATEX field and the extra bytes) and the encoder settings for
// each format. The table is generated from the codec reference document by
// tools/gen_codec_table.py; codec_table.cpp is that output.
//
//   for (const CodecDescriptor& codec : CodecTable())
//     for (const FormatDescriptor& format : codec.formats) ...
#pragma once

#include <cstddef>
#include <span>

#include "com/guid.h"
#include "com/types.h"

// Which codec a descriptor is; it selects the framing rules that the encoder core applies.
enum class CodecKind { Pcm, ImaAdpcm, MsAdpcm, ALaw, MuLaw, Gsm, G7231, Mp3, Mp2, Wma1, Wma2, Ac3, Aac };

// strict_std_compliance left at the encoder's default.
constexpr int kStrictDefault = 0x7fffffff;

// What the encoder core passes to libavcodec for one format.
struct EncoderSettings {
  const char* encoder;  // libavcodec encoder name
  long long bitRate;    // AVCodecContext.bit_rate; 0 = leave unset
  int blockSize;        // AVOption "block_size"; 0 = leave unset
  int strict;           // AVCodecContext.strict_std_compliance, or kStrictDefault
};

// The 18 bytes of a WAVEFORMATEX, as plain fields (the table holds no packed structs).
struct WaveFields {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
  WORD cbSize;
};

struct FormatDescriptor {
  const char* label;             // "Stereo - 44 kHz - 128 kbps"
  WaveFields wave;
  std::span<const BYTE> extra;   // the cbSize bytes after the WAVEFORMATEX
  EncoderSettings settings;
};

// How a long stream of the codec may be cut into segments that are encoded side by side, each
// by its own encoder, and spliced by packet count: every segment is encoded from preRoll
// frames before its start to postRoll frames after its end, and only its own frames are kept.
struct SegmentSplice {
  bool enabled;  // false: the codec always encodes on one thread
  int preRoll;   // whole encoder frames
  int postRoll;
  int segmentMilliseconds;  // the segments' length, rounded to whole frames
  // true: the encoder costs less than the conversion and copies around it (PCM, G.711), so
  // segments would only add work; the program encodes such a codec serially, and only a test or
  // a benchmark that asks for it (ParallelTuning::cheapCodecsToo) cuts it.
  bool serialByDefault = false;
  // Non-zero: on a stream whose length is known, the segments are as long as a whole multiple
  // of the worker count of them needs, up to this, and no shorter than segmentMilliseconds; so
  // an encoder that is slow and unsettled in its first seconds (AAC's rate control) starts a
  // few times per worker, not every few seconds. Zero: always segmentMilliseconds.
  int longestSegmentMilliseconds = 0;
};

struct CodecDescriptor {
  int index;                     // position in the catalogue
  const char16_t* friendlyName;  // the category's "FriendlyName"
  const char* encoders[2];       // every libavcodec encoder the codec needs
  int encoderCount;
  WORD formatTag;
  CodecKind kind;
  CLSID clsid;                   // the codec filter's class
  std::span<const FormatDescriptor> formats;
  const char* options;           // more AVOptions for every format, "key=value:key=value", or null
  SegmentSplice splice;
};

// The codecs in list order: the 13 of the reference document, then the "all cores" twins of
// MPEG Layer-3 and AAC, whose streams are cut into segments encoded on every core. Static, immutable data: valid for the life of the process.
std::span<const CodecDescriptor> CodecTable();
