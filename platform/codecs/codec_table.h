// The catalogue of the codecs this program can offer: one immutable descriptor per codec, each
// with its formats (every WAVEFORMATEX field and the extra bytes), the encoder settings for each
// format, how its packets are framed in WAV and how its streams may be cut into segments.
// codec_table.cpp is written by hand; the catalogue's tests check every format against its
// codec's rules.
//
//   for (const CodecDescriptor& codec : CodecTable())
//     for (const FormatDescriptor& format : codec.formats) ...
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "com/guid.h"
#include "com/types.h"

// Which codec a descriptor is (the rules its formats' fields follow).
enum class CodecKind { Pcm, ImaAdpcm, MsAdpcm, ALaw, MuLaw, Gsm, G7231, Mp3, Mp2, Wma1, Wma2, Ac3, Aac };

// strict_std_compliance left at the encoder's default.
constexpr int kStrictDefault = 0x7fffffff;

// What the encoder core passes to libavcodec for one format.
struct EncoderSettings {
  const char* encoder = nullptr;  // libavcodec encoder name
  long long bitRate = 0;          // AVCodecContext.bit_rate; 0 = leave unset
  int blockSize = 0;              // AVOption "block_size"; 0 = leave unset
  int strict = kStrictDefault;    // AVCodecContext.strict_std_compliance
  // aac: about where its rate control's lambda settles at this rate and layout (the Qavg
  // ffmpeg reports for two minutes of music-like noise); an encoder opened for a segment that
  // starts mid-stream starts there instead of at 120, some 800 frames away
  // (EncoderCore::Start::MidStream). 0: every encoder starts at its own start.
  int settledLambda = 0;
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

// The cbSize bytes after a WAVEFORMATEX, held in the descriptor (32 at most: MS ADPCM's).
struct ExtraBytes {
  std::array<BYTE, 32> bytes{};
  std::size_t count = 0;

  constexpr const BYTE* data() const { return bytes.data(); }
  constexpr std::size_t size() const { return count; }
  constexpr bool empty() const { return count == 0; }
  constexpr const BYTE* begin() const { return bytes.data(); }
  constexpr const BYTE* end() const { return bytes.data() + count; }
  constexpr BYTE operator[](std::size_t i) const { return bytes[i]; }
};

struct FormatDescriptor {
  const char* label;  // "Stereo - 44 kHz - 128 kbps"
  WaveFields wave;
  ExtraBytes extra = {};
  EncoderSettings settings;
};

// How a long stream of the codec may be cut into segments that are encoded side by side, each
// by its own encoder, and spliced by packet count: every segment is encoded from preRoll
// frames before its start to postRoll frames after its end, and only its own frames are kept.
struct SegmentSplice {
  bool enabled = false;  // false: the codec always encodes on one thread
  int preRoll = 0;       // whole encoder frames
  int postRoll = 0;
  int segmentMilliseconds = 0;  // the segments' length, rounded to whole frames
  // true: the encoder costs less than the conversion and copies around it (PCM, G.711), so
  // segments would only add work; the program encodes such a codec serially, and only a test or
  // a benchmark that asks for it (ParallelTuning::cheapCodecsToo) cuts it.
  bool serialByDefault = false;
  // Non-zero: on a stream whose length is known, the segments are as long as a whole multiple
  // of the worker count of them needs, up to this, and no shorter than segmentMilliseconds; so
  // an encoder that is slow and unsettled in its first seconds starts a few times per worker,
  // not every few seconds (warmPreRoll does better where the codec allows it). Zero: always
  // segmentMilliseconds.
  int longestSegmentMilliseconds = 0;
  // Non-zero: each worker keeps its encoder from one of its segments to the next (segments w,
  // w + workers, ... of worker w; see SegmentPlan), so that a slow-settling rate control (AAC's)
  // settles once per worker rather than once per segment; a segment on a warm encoder takes this
  // many frames of pre-roll, the first one of each worker preRoll. The segments are then at
  // least segmentMilliseconds long (see ScheduleSegments).
  int warmPreRoll = 0;
  // The fewest workers that encode the codec faster than one thread: with fewer (a machine of
  // so many cores, or the tuning's limit) the codec encodes serially. A cheap encoder could need
  // more than two, as the stream's own thread reads and copies beside the workers.
  int fewestWorkers = 2;
  // Non-zero: from this many usable cores on, one worker fewer than the cores, so that the
  // stream's thread, which reads, copies and writes beside the workers, keeps a core of its own:
  // for a cheap encoder that is as much work as a worker's, and preempted by the workers it
  // holds them all back (IMA ADPCM on 8 cores: 0.098 s with 8 workers, 0.087 s with 7; on 4 cores
  // 4 workers are still faster than 3).
  int readerCoreFrom = 0;
};

// How a stream of the codec is made even at its end, so that no RIFF pad byte follows its
// 'data' chunk (see stream_padding.h).
enum class EvenEnd {
  WriterPads,       // whole blocks: the WAV writer adds the pad byte
  SilentSample,     // one more silent sample (8-bit mono PCM, mono G.711): CodecFraming::silence
  SilentMpegFrame,  // a silent frame of odd length (MP2, MP3)
  LongerAdtsFrame,  // one more byte in the last ADTS frame (AAC)
};

// How the encoder core frames the codec's packets in WAV.
struct CodecFraming {
  // The encoder's block_align must be the format's: in WAV the block is the only packet boundary.
  bool fixedBlocks = false;
  bool adts = false;  // each packet goes out behind an ADTS header
  // The encoder keeps its last frame back until more input comes: a frame of silence ends it.
  bool silentFrameAtEnd = false;
  // Samples of silence after the source: the codec's delay, so that the source's last samples
  // do not stay in a frame that the encoder never writes (TwoLAME, G.723.1).
  int tailSilence = 0;
  // With blocks of odd size, an even number of blocks keeps the 'data' chunk even.
  bool evenBlockCount = false;
  EvenEnd evenEnd = EvenEnd::WriterPads;
  BYTE silence = 0;  // one silent sample, for EvenEnd::SilentSample
};

struct CodecDescriptor {
  int index;                            // position in the catalogue
  const char16_t* friendlyName;         // the category's "FriendlyName"
  std::array<const char*, 2> encoders;  // every libavcodec encoder the codec needs; null after the last
  WORD formatTag;
  CodecKind kind;
  CLSID clsid;  // the codec filter's class
  std::span<const FormatDescriptor> formats;
  CodecFraming framing;
  const char* options = nullptr;  // more AVOptions for every format, "key=value:key=value"
  SegmentSplice splice = {};
};

// The codecs in list order: the 13 of the reference document, then the "all cores" twins of
// MPEG Layer-3 and AAC, whose streams are cut into segments encoded on every core. Static, immutable data: valid for the life of the process.
std::span<const CodecDescriptor> CodecTable();
