// The catalogue of installed codecs, in list order. Written by hand: the catalogue's tests check
// every format's fields against its codec's rules (codec_table_test.cpp).
#include "codecs/codec_table.h"

#include <initializer_list>

namespace {

// ---- the extra bytes after the WAVEFORMATEX, laid out once per codec

// Little-endian fields, appended in order.
struct ExtraWriter {
  // The buffer being filled. Its count is both the next write position and, at the end, the length
  // of the extra data, so the order of the calls is the layout of the structure and nothing can be
  // patched in later. For a row to be right, the final count must equal the cbSize written by hand
  // in that row's wave. As the tables are evaluated at compile time, writing past the end of the
  // storage stops the build instead of overrunning memory.
  ExtraBytes extra;
  // Appends one 16-bit field, low byte first whatever the byte order of the machine: 505 is 0x01F9
  // and goes in as F9 01. Only the low 16 bits survive, so an argument must fit a WORD, or a
  // signed short for the coefficients; a larger one is cut without a message. Returning the writer
  // itself lets a whole structure be written as one chain in field order.
  constexpr ExtraWriter& Le16(int v) {
    // The postfix increment stores at the old count and then moves it on, so the next byte follows
    // directly with no alignment padding. That matches the wave format structures, which are
    // packed to single bytes.
    extra.bytes[extra.count++] = static_cast<BYTE>(v & 0xFF);
    // The parameter is a signed int because some coefficients are negative. The right shift keeps
    // the sign and the mask then cuts the result to one byte, which leaves the two's complement
    // pattern: -208 is 0xFF30 and is stored as 30 FF.
    extra.bytes[extra.count++] = static_cast<BYTE>((v >> 8) & 0xFF);
    return *this;
  }
  // Writes a 32-bit field as two 16-bit halves, the low half first, which gives the same bytes as
  // one little-endian DWORD: 384000 is 0x0005DC00 and comes out as 00 DC 05 00. The parameter is
  // unsigned so that the shift fills with zeros and both halves fit an int before they go to Le16.
  // The bit rates need this width, since 96000 already exceeds 65535.
  constexpr ExtraWriter& Le32(unsigned v) { return Le16(static_cast<int>(v & 0xFFFF)).Le16(static_cast<int>(v >> 16)); }
  // Appends bytes exactly as listed, with no byte order applied, for data that is known as a byte
  // sequence and not as numeric fields. It takes part in the same chain as Le16 and Le32, and an
  // empty list would leave the buffer as it was.
  constexpr ExtraWriter& Bytes(std::initializer_list<BYTE> bytes) {
    // Each byte goes to the current end, so the order in the braces is the order in the format
    // block.
    for (BYTE b : bytes) extra.bytes[extra.count++] = b;
    return *this;
  }
};

// IMA ADPCM and GSM 6.10: wSamplesPerBlock.
constexpr ExtraBytes SamplesPerBlock(int samples) { return ExtraWriter{}.Le16(samples).extra; }

// MS ADPCM: wSamplesPerBlock, wNumCoef and the seven standard coefficient pairs.
constexpr int kMsAdpcmCoefficients[7][2] = {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};
// Builds the extra data with a loop, as the coefficient pairs come from a table. The size is 2 + 2
// + 7 * 4 = 32 bytes, the cbSize of every MS ADPCM row. The argument has to agree with the row's
// block size: a block starts with 7 bytes per channel that already hold two samples, and each
// further byte holds two more. For mono with 256 bytes that is (256 - 7) * 2 + 2 = 500; stereo
// with 512 bytes also gives 500 per channel.
constexpr ExtraBytes MsAdpcmExtra(int samplesPerBlock) {
  ExtraWriter w;
  // The 7 is the number of rows in kMsAdpcmCoefficients and must change with it, because a reader
  // takes this count to know how many pairs follow. The count has to stand before the pairs.
  w.Le16(samplesPerBlock).Le16(7);
  // The order of the pairs matters as much as their values: the header of an MS ADPCM block names
  // its predictor by its index in this list, so swapping two rows would make a decoder apply the
  // wrong filter. Within a pair, the first number weighs the latest sample and the second the one
  // before it. Both are in units of 1/256, so {512, -256} predicts twice the last sample minus the
  // one before.
  for (const auto& pair : kMsAdpcmCoefficients) w.Le16(pair[0]).Le16(pair[1]);
  return w.extra;
}

// G.723.1: the same ten bytes for its one format.
constexpr ExtraBytes kG7231Extra =
    ExtraWriter{}.Bytes({0x02, 0x00, 0xce, 0x9a, 0x32, 0xf7, 0xa2, 0xae, 0xde, 0xac}).extra;

// MPEGLAYER3WAVEFORMAT: wID 1, fdwFlags 0 (LAME pads per ISO), nBlockSize, nFramesPerBlock 1,
// nCodecDelay 1105 (LAME's initial padding).
constexpr ExtraBytes Mp3Extra(int blockSize) {
  // The fields add up to 2 + 4 + 2 + 2 + 2 = 12 bytes, the cbSize of the MP3 rows. blockSize is
  // the length of an unpadded frame in bytes, rounded down, and the caller works it out: 144 * bit
  // rate / sample rate from 32 kHz up, and 72 * bit rate / sample rate below that, where a frame
  // has half as many samples. 128 kbit/s at 44.1 kHz gives 417.96 and so 417; 32 kbit/s at 22.05
  // kHz gives 104.49 and so 104.
  return ExtraWriter{}.Le16(1).Le32(0).Le16(blockSize).Le16(1).Le16(1105).extra;
}

// MPEG1WAVEFORMAT: fwHeadLayer 2, dwHeadBitrate, fwHeadMode, fwHeadModeExt 0, wHeadEmphasis 1,
// fwHeadFlags, dwPTSLow and dwPTSHigh 0.
constexpr int kMpegStereo = 1;
// The mode field uses one bit for each channel mode, so this is a flag and not a channel count. It
// has to agree with nChannels in the same row: the rows with one channel pass this value, those
// with two pass kMpegStereo.
constexpr int kMpegSingleChannel = 8;
// The flag depends on the sample rate alone. The rows at 16 and 22.05 kHz pass 0, and those at 32,
// 44.1 and 48 kHz pass this value, so a new row must choose by its rate and not by its bit rate or
// channels.
constexpr int kMpegId1 = 0x10;  // MPEG-1 rates; none at 16, 22.05 and 24 kHz
// Builds 2 + 4 + 2 + 2 + 2 + 2 + 4 + 4 = 22 bytes, the cbSize of the MP2 rows. bitRate is in bits
// per second, not kilobits, and repeats the row's settings.bitRate; it is also eight times
// nAvgBytesPerSec, as in 192000 against 24000. mode and flags are passed in because they follow
// from the channels and the sample rate, which this function does not see.
constexpr ExtraBytes Mp2Extra(unsigned bitRate, int mode, int flags) {
  // The layer, the mode and the flags are 16-bit fields, but the bit rate and the two time stamps
  // take 32 bits. Writing the bit rate with Le16 would cut off its upper half and also move all
  // later fields two bytes forward: the mode belongs at offset 6, the flags at offset 12 and the
  // time stamps at 14 and 18. The mode extension says something only for joint stereo, which no
  // row uses.
  return ExtraWriter{}.Le16(2).Le32(bitRate).Le16(mode).Le16(0).Le16(1).Le16(flags).Le32(0).Le32(0).extra;
}

// WMA: the samples per block (the frame), wEncodeOptions 1, and for version 2 the superblock
// size, which is nBlockAlign.
constexpr ExtraBytes Wma1Extra(int samplesPerBlock) { return ExtraWriter{}.Le16(samplesPerBlock).Le16(1).extra; }
// The version 2 layout is not the version 1 layout with a field added: the sample count grows from
// 16 to 32 bits, which moves the encode options from offset 2 to offset 4. The sizes are 4 + 2 + 4
// = 10 bytes here and 2 + 2 = 4 for version 1, matching cbSize in the two tables. FFmpeg's decoder
// reads the options at these version-dependent offsets, so the two functions must not be
// exchanged.
constexpr ExtraBytes Wma2Extra(unsigned samplesPerBlock, unsigned superBlockAlign) {
  // For stereo at 44.1 kHz and 128 kbit/s the arguments are 2048 and 743, which are stored as 00
  // 08 00 00, then 01 00, then E7 02 00 00. The last field repeats the row's nBlockAlign, so the
  // two numbers have to be edited together.
  return ExtraWriter{}.Le32(samplesPerBlock).Le16(1).Le32(superBlockAlign).extra;
}

// ---- framing

constexpr CodecFraming kWholeFrames{};
// Used by the two ADPCM codecs, whose encoders put out blocks of the one size that stands in both
// nBlockAlign and settings.blockSize. Those sizes run from 256 to 2048 and are all even, so any
// number of whole blocks gives an even byte count; that is why neither evenEnd nor evenBlockCount
// is set here.
constexpr CodecFraming kFixedBlocks{.fixedBlocks = true};
// Used by MP2 and both MP3 codecs. It does not set fixedBlocks because MPEG frames differ by a
// padding byte: at 44.1 kHz and 128 kbit/s, a frame has 417 or 418 bytes, so that the average
// comes to the exact bit rate. The total can therefore be odd, and a lone stray byte would not be
// a valid piece of an MPEG stream, so the even length is reached with a silent frame.
constexpr CodecFraming kMpegFraming{.evenEnd = EvenEnd::SilentMpegFrame};
// Used by both WMA versions. Many of their block sizes are odd, such as 185, 371, 557 and 743, so
// only an even number of blocks is sure to give an even byte count: two blocks of 743 make 1486.
// The silent frame at the end is there because WMA's transform overlaps neighbouring frames, so
// the last real samples come out complete only when another frame follows them.
constexpr CodecFraming kWmaFraming{.fixedBlocks = true, .silentFrameAtEnd = true, .evenBlockCount = true};
// Used by both AAC codecs. Their rows have no extra bytes, so the sample rate and channel layout
// must travel in the stream, and the ADTS header in front of each frame carries them. AAC frames
// differ in length, which rules out fixedBlocks and leaves the total odd at times. Since an ADTS
// header states its frame's length, one frame can be made longer and still be read correctly.
constexpr CodecFraming kAacFraming{.adts = true, .evenEnd = EvenEnd::LongerAdtsFrame};

// The codec filters' class ids: one fixed prefix, the codec's index in the last byte.
constexpr CLSID CodecClassId(int index) {
  // The text is parsed when the table is compiled, so the ids are plain constants. Applications
  // create a codec through its id, so the prefix and the indices are part of the outside
  // interface: changing either one gives a codec a new identity, and whoever kept the old id no
  // longer finds it. The prefix ends in 00, the byte that the index replaces.
  CLSID id = GuidFromText("5F3A9C10-7E21-4B8D-9A6E-0F1C2D3E4F00");
  // Data4[7] is the last byte of a GUID both in memory and in its text form, so codec 14 gets an
  // id ending in 4F0E. The cast keeps eight bits, so ids stay distinct for indices 0 to 255; 256
  // would collide with codec 0.
  id.Data4[7] = static_cast<BYTE>(index);
  return id;
}

// One format or codec a line or a short block, as a table reads; the formatter keeps out.
// clang-format off

// ---- the formats of each codec; WAVEFORMATEX fields in their order:
// wFormatTag, nChannels, nSamplesPerSec, nAvgBytesPerSec, nBlockAlign, wBitsPerSample, cbSize

constexpr FormatDescriptor kPcmFormats[] = {
    {.label = "Mono - 8 kHz - 64 kbps", .wave = {0x0001, 1, 8000, 8000, 1, 8, 0}, .settings = {.encoder = "pcm_u8"}},
    {.label = "Stereo - 8 kHz - 128 kbps", .wave = {0x0001, 2, 8000, 16000, 2, 8, 0}, .settings = {.encoder = "pcm_u8"}},
    {.label = "Mono - 8 kHz - 128 kbps", .wave = {0x0001, 1, 8000, 16000, 2, 16, 0}, .settings = {.encoder = "pcm_s16le"}},
    {.label = "Stereo - 8 kHz - 256 kbps", .wave = {0x0001, 2, 8000, 32000, 4, 16, 0}, .settings = {.encoder = "pcm_s16le"}},
    {.label = "Mono - 11 kHz - 88 kbps", .wave = {0x0001, 1, 11025, 11025, 1, 8, 0}, .settings = {.encoder = "pcm_u8"}},
    {.label = "Stereo - 11 kHz - 176 kbps", .wave = {0x0001, 2, 11025, 22050, 2, 8, 0}, .settings = {.encoder = "pcm_u8"}},
    {.label = "Mono - 11 kHz - 176 kbps", .wave = {0x0001, 1, 11025, 22050, 2, 16, 0}, .settings = {.encoder = "pcm_s16le"}},
    {.label = "Stereo - 11 kHz - 352 kbps", .wave = {0x0001, 2, 11025, 44100, 4, 16, 0}, .settings = {.encoder = "pcm_s16le"}},
    {.label = "Mono - 16 kHz - 256 kbps", .wave = {0x0001, 1, 16000, 32000, 2, 16, 0}, .settings = {.encoder = "pcm_s16le"}},
    {.label = "Stereo - 16 kHz - 512 kbps", .wave = {0x0001, 2, 16000, 64000, 4, 16, 0}, .settings = {.encoder = "pcm_s16le"}},
    {.label = "Mono - 22 kHz - 176 kbps", .wave = {0x0001, 1, 22050, 22050, 1, 8, 0}, .settings = {.encoder = "pcm_u8"}},
    {.label = "Stereo - 22 kHz - 352 kbps", .wave = {0x0001, 2, 22050, 44100, 2, 8, 0}, .settings = {.encoder = "pcm_u8"}},
    {.label = "Mono - 22 kHz - 352 kbps", .wave = {0x0001, 1, 22050, 44100, 2, 16, 0}, .settings = {.encoder = "pcm_s16le"}},
    {.label = "Stereo - 22 kHz - 705 kbps", .wave = {0x0001, 2, 22050, 88200, 4, 16, 0}, .settings = {.encoder = "pcm_s16le"}},
    {.label = "Mono - 32 kHz - 512 kbps", .wave = {0x0001, 1, 32000, 64000, 2, 16, 0}, .settings = {.encoder = "pcm_s16le"}},
    {.label = "Stereo - 32 kHz - 1024 kbps", .wave = {0x0001, 2, 32000, 128000, 4, 16, 0}, .settings = {.encoder = "pcm_s16le"}},
    {.label = "Mono - 44 kHz - 705 kbps", .wave = {0x0001, 1, 44100, 88200, 2, 16, 0}, .settings = {.encoder = "pcm_s16le"}},
    {.label = "Stereo - 44 kHz - 1411 kbps", .wave = {0x0001, 2, 44100, 176400, 4, 16, 0}, .settings = {.encoder = "pcm_s16le"}},
    {.label = "Mono - 48 kHz - 768 kbps", .wave = {0x0001, 1, 48000, 96000, 2, 16, 0}, .settings = {.encoder = "pcm_s16le"}},
    {.label = "Stereo - 48 kHz - 1536 kbps", .wave = {0x0001, 2, 48000, 192000, 4, 16, 0}, .settings = {.encoder = "pcm_s16le"}},
};
constexpr FormatDescriptor kImaAdpcmFormats[] = {
    {.label = "Mono - 8 kHz - 32 kbps", .wave = {0x0011, 1, 8000, 4055, 256, 4, 2}, .extra = SamplesPerBlock(505), .settings = {.encoder = "adpcm_ima_wav", .blockSize = 256}},
    {.label = "Stereo - 8 kHz - 64 kbps", .wave = {0x0011, 2, 8000, 8110, 512, 4, 2}, .extra = SamplesPerBlock(505), .settings = {.encoder = "adpcm_ima_wav", .blockSize = 512}},
    {.label = "Mono - 11 kHz - 44 kbps", .wave = {0x0011, 1, 11025, 5588, 256, 4, 2}, .extra = SamplesPerBlock(505), .settings = {.encoder = "adpcm_ima_wav", .blockSize = 256}},
    {.label = "Stereo - 11 kHz - 89 kbps", .wave = {0x0011, 2, 11025, 11177, 512, 4, 2}, .extra = SamplesPerBlock(505), .settings = {.encoder = "adpcm_ima_wav", .blockSize = 512}},
    {.label = "Mono - 22 kHz - 88 kbps", .wave = {0x0011, 1, 22050, 11100, 512, 4, 2}, .extra = SamplesPerBlock(1017), .settings = {.encoder = "adpcm_ima_wav", .blockSize = 512}},
    {.label = "Stereo - 22 kHz - 177 kbps", .wave = {0x0011, 2, 22050, 22201, 1024, 4, 2}, .extra = SamplesPerBlock(1017), .settings = {.encoder = "adpcm_ima_wav", .blockSize = 1024}},
    {.label = "Mono - 44 kHz - 177 kbps", .wave = {0x0011, 1, 44100, 22125, 1024, 4, 2}, .extra = SamplesPerBlock(2041), .settings = {.encoder = "adpcm_ima_wav", .blockSize = 1024}},
    {.label = "Stereo - 44 kHz - 354 kbps", .wave = {0x0011, 2, 44100, 44251, 2048, 4, 2}, .extra = SamplesPerBlock(2041), .settings = {.encoder = "adpcm_ima_wav", .blockSize = 2048}},
    {.label = "Mono - 48 kHz - 192 kbps", .wave = {0x0011, 1, 48000, 24082, 1024, 4, 2}, .extra = SamplesPerBlock(2041), .settings = {.encoder = "adpcm_ima_wav", .blockSize = 1024}},
    {.label = "Stereo - 48 kHz - 385 kbps", .wave = {0x0011, 2, 48000, 48164, 2048, 4, 2}, .extra = SamplesPerBlock(2041), .settings = {.encoder = "adpcm_ima_wav", .blockSize = 2048}},
};
constexpr FormatDescriptor kMsAdpcmFormats[] = {
    {.label = "Mono - 8 kHz - 32 kbps", .wave = {0x0002, 1, 8000, 4096, 256, 4, 32}, .extra = MsAdpcmExtra(500), .settings = {.encoder = "adpcm_ms", .blockSize = 256}},
    {.label = "Stereo - 8 kHz - 65 kbps", .wave = {0x0002, 2, 8000, 8192, 512, 4, 32}, .extra = MsAdpcmExtra(500), .settings = {.encoder = "adpcm_ms", .blockSize = 512}},
    {.label = "Mono - 11 kHz - 45 kbps", .wave = {0x0002, 1, 11025, 5644, 256, 4, 32}, .extra = MsAdpcmExtra(500), .settings = {.encoder = "adpcm_ms", .blockSize = 256}},
    {.label = "Stereo - 11 kHz - 90 kbps", .wave = {0x0002, 2, 11025, 11289, 512, 4, 32}, .extra = MsAdpcmExtra(500), .settings = {.encoder = "adpcm_ms", .blockSize = 512}},
    {.label = "Mono - 22 kHz - 89 kbps", .wave = {0x0002, 1, 22050, 11155, 512, 4, 32}, .extra = MsAdpcmExtra(1012), .settings = {.encoder = "adpcm_ms", .blockSize = 512}},
    {.label = "Stereo - 22 kHz - 178 kbps", .wave = {0x0002, 2, 22050, 22311, 1024, 4, 32}, .extra = MsAdpcmExtra(1012), .settings = {.encoder = "adpcm_ms", .blockSize = 1024}},
    {.label = "Mono - 44 kHz - 177 kbps", .wave = {0x0002, 1, 44100, 22179, 1024, 4, 32}, .extra = MsAdpcmExtra(2036), .settings = {.encoder = "adpcm_ms", .blockSize = 1024}},
    {.label = "Stereo - 44 kHz - 354 kbps", .wave = {0x0002, 2, 44100, 44359, 2048, 4, 32}, .extra = MsAdpcmExtra(2036), .settings = {.encoder = "adpcm_ms", .blockSize = 2048}},
    {.label = "Mono - 48 kHz - 193 kbps", .wave = {0x0002, 1, 48000, 24141, 1024, 4, 32}, .extra = MsAdpcmExtra(2036), .settings = {.encoder = "adpcm_ms", .blockSize = 1024}},
    {.label = "Stereo - 48 kHz - 386 kbps", .wave = {0x0002, 2, 48000, 48282, 2048, 4, 32}, .extra = MsAdpcmExtra(2036), .settings = {.encoder = "adpcm_ms", .blockSize = 2048}},
};
constexpr FormatDescriptor kALawFormats[] = {
    {.label = "Mono - 8 kHz - 64 kbps", .wave = {0x0006, 1, 8000, 8000, 1, 8, 0}, .settings = {.encoder = "pcm_alaw"}},
    {.label = "Stereo - 8 kHz - 128 kbps", .wave = {0x0006, 2, 8000, 16000, 2, 8, 0}, .settings = {.encoder = "pcm_alaw"}},
    {.label = "Mono - 11 kHz - 88 kbps", .wave = {0x0006, 1, 11025, 11025, 1, 8, 0}, .settings = {.encoder = "pcm_alaw"}},
    {.label = "Stereo - 11 kHz - 176 kbps", .wave = {0x0006, 2, 11025, 22050, 2, 8, 0}, .settings = {.encoder = "pcm_alaw"}},
    {.label = "Mono - 22 kHz - 176 kbps", .wave = {0x0006, 1, 22050, 22050, 1, 8, 0}, .settings = {.encoder = "pcm_alaw"}},
    {.label = "Stereo - 22 kHz - 352 kbps", .wave = {0x0006, 2, 22050, 44100, 2, 8, 0}, .settings = {.encoder = "pcm_alaw"}},
    {.label = "Mono - 44 kHz - 352 kbps", .wave = {0x0006, 1, 44100, 44100, 1, 8, 0}, .settings = {.encoder = "pcm_alaw"}},
    {.label = "Stereo - 44 kHz - 705 kbps", .wave = {0x0006, 2, 44100, 88200, 2, 8, 0}, .settings = {.encoder = "pcm_alaw"}},
    {.label = "Mono - 48 kHz - 384 kbps", .wave = {0x0006, 1, 48000, 48000, 1, 8, 0}, .settings = {.encoder = "pcm_alaw"}},
    {.label = "Stereo - 48 kHz - 768 kbps", .wave = {0x0006, 2, 48000, 96000, 2, 8, 0}, .settings = {.encoder = "pcm_alaw"}},
};
constexpr FormatDescriptor kMuLawFormats[] = {
    {.label = "Mono - 8 kHz - 64 kbps", .wave = {0x0007, 1, 8000, 8000, 1, 8, 0}, .settings = {.encoder = "pcm_mulaw"}},
    {.label = "Stereo - 8 kHz - 128 kbps", .wave = {0x0007, 2, 8000, 16000, 2, 8, 0}, .settings = {.encoder = "pcm_mulaw"}},
    {.label = "Mono - 11 kHz - 88 kbps", .wave = {0x0007, 1, 11025, 11025, 1, 8, 0}, .settings = {.encoder = "pcm_mulaw"}},
    {.label = "Stereo - 11 kHz - 176 kbps", .wave = {0x0007, 2, 11025, 22050, 2, 8, 0}, .settings = {.encoder = "pcm_mulaw"}},
    {.label = "Mono - 22 kHz - 176 kbps", .wave = {0x0007, 1, 22050, 22050, 1, 8, 0}, .settings = {.encoder = "pcm_mulaw"}},
    {.label = "Stereo - 22 kHz - 352 kbps", .wave = {0x0007, 2, 22050, 44100, 2, 8, 0}, .settings = {.encoder = "pcm_mulaw"}},
    {.label = "Mono - 44 kHz - 352 kbps", .wave = {0x0007, 1, 44100, 44100, 1, 8, 0}, .settings = {.encoder = "pcm_mulaw"}},
    {.label = "Stereo - 44 kHz - 705 kbps", .wave = {0x0007, 2, 44100, 88200, 2, 8, 0}, .settings = {.encoder = "pcm_mulaw"}},
    {.label = "Mono - 48 kHz - 384 kbps", .wave = {0x0007, 1, 48000, 48000, 1, 8, 0}, .settings = {.encoder = "pcm_mulaw"}},
    {.label = "Stereo - 48 kHz - 768 kbps", .wave = {0x0007, 2, 48000, 96000, 2, 8, 0}, .settings = {.encoder = "pcm_mulaw"}},
};
constexpr FormatDescriptor kGsmFormats[] = {
    {.label = "Mono - 8 kHz - 13 kbps", .wave = {0x0031, 1, 8000, 1625, 65, 0, 2}, .extra = SamplesPerBlock(320), .settings = {.encoder = "libgsm_ms"}},
    {.label = "Mono - 11 kHz - 17 kbps", .wave = {0x0031, 1, 11025, 2239, 65, 0, 2}, .extra = SamplesPerBlock(320), .settings = {.encoder = "libgsm_ms", .strict = -1}},
    {.label = "Mono - 22 kHz - 35 kbps", .wave = {0x0031, 1, 22050, 4478, 65, 0, 2}, .extra = SamplesPerBlock(320), .settings = {.encoder = "libgsm_ms", .strict = -1}},
    {.label = "Mono - 44 kHz - 71 kbps", .wave = {0x0031, 1, 44100, 8957, 65, 0, 2}, .extra = SamplesPerBlock(320), .settings = {.encoder = "libgsm_ms", .strict = -1}},
};
constexpr FormatDescriptor kG7231Formats[] = {
    {.label = "Mono - 8 kHz - 6 kbps", .wave = {0x0042, 1, 8000, 800, 24, 0, 10}, .extra = kG7231Extra, .settings = {.encoder = "g723_1", .bitRate = 6300}},
};
constexpr FormatDescriptor kMp3Formats[] = {
    {.label = "Mono - 8 kHz - 8 kbps", .wave = {0x0055, 1, 8000, 1000, 1, 0, 12}, .extra = Mp3Extra(72), .settings = {.encoder = "libmp3lame", .bitRate = 8000}},
    {.label = "Mono - 8 kHz - 16 kbps", .wave = {0x0055, 1, 8000, 2000, 1, 0, 12}, .extra = Mp3Extra(144), .settings = {.encoder = "libmp3lame", .bitRate = 16000}},
    {.label = "Mono - 11 kHz - 16 kbps", .wave = {0x0055, 1, 11025, 2000, 1, 0, 12}, .extra = Mp3Extra(104), .settings = {.encoder = "libmp3lame", .bitRate = 16000}},
    {.label = "Stereo - 11 kHz - 32 kbps", .wave = {0x0055, 2, 11025, 4000, 1, 0, 12}, .extra = Mp3Extra(208), .settings = {.encoder = "libmp3lame", .bitRate = 32000}},
    {.label = "Mono - 16 kHz - 24 kbps", .wave = {0x0055, 1, 16000, 3000, 1, 0, 12}, .extra = Mp3Extra(108), .settings = {.encoder = "libmp3lame", .bitRate = 24000}},
    {.label = "Mono - 16 kHz - 32 kbps", .wave = {0x0055, 1, 16000, 4000, 1, 0, 12}, .extra = Mp3Extra(144), .settings = {.encoder = "libmp3lame", .bitRate = 32000}},
    {.label = "Stereo - 16 kHz - 48 kbps", .wave = {0x0055, 2, 16000, 6000, 1, 0, 12}, .extra = Mp3Extra(216), .settings = {.encoder = "libmp3lame", .bitRate = 48000}},
    {.label = "Mono - 22 kHz - 32 kbps", .wave = {0x0055, 1, 22050, 4000, 1, 0, 12}, .extra = Mp3Extra(104), .settings = {.encoder = "libmp3lame", .bitRate = 32000}},
    {.label = "Mono - 22 kHz - 64 kbps", .wave = {0x0055, 1, 22050, 8000, 1, 0, 12}, .extra = Mp3Extra(208), .settings = {.encoder = "libmp3lame", .bitRate = 64000}},
    {.label = "Stereo - 22 kHz - 56 kbps", .wave = {0x0055, 2, 22050, 7000, 1, 0, 12}, .extra = Mp3Extra(182), .settings = {.encoder = "libmp3lame", .bitRate = 56000}},
    {.label = "Stereo - 22 kHz - 64 kbps", .wave = {0x0055, 2, 22050, 8000, 1, 0, 12}, .extra = Mp3Extra(208), .settings = {.encoder = "libmp3lame", .bitRate = 64000}},
    {.label = "Stereo - 32 kHz - 96 kbps", .wave = {0x0055, 2, 32000, 12000, 1, 0, 12}, .extra = Mp3Extra(432), .settings = {.encoder = "libmp3lame", .bitRate = 96000}},
    {.label = "Stereo - 32 kHz - 128 kbps", .wave = {0x0055, 2, 32000, 16000, 1, 0, 12}, .extra = Mp3Extra(576), .settings = {.encoder = "libmp3lame", .bitRate = 128000}},
    {.label = "Mono - 44 kHz - 64 kbps", .wave = {0x0055, 1, 44100, 8000, 1, 0, 12}, .extra = Mp3Extra(208), .settings = {.encoder = "libmp3lame", .bitRate = 64000}},
    {.label = "Mono - 44 kHz - 96 kbps", .wave = {0x0055, 1, 44100, 12000, 1, 0, 12}, .extra = Mp3Extra(313), .settings = {.encoder = "libmp3lame", .bitRate = 96000}},
    {.label = "Mono - 44 kHz - 128 kbps", .wave = {0x0055, 1, 44100, 16000, 1, 0, 12}, .extra = Mp3Extra(417), .settings = {.encoder = "libmp3lame", .bitRate = 128000}},
    {.label = "Stereo - 44 kHz - 96 kbps", .wave = {0x0055, 2, 44100, 12000, 1, 0, 12}, .extra = Mp3Extra(313), .settings = {.encoder = "libmp3lame", .bitRate = 96000}},
    {.label = "Stereo - 44 kHz - 128 kbps", .wave = {0x0055, 2, 44100, 16000, 1, 0, 12}, .extra = Mp3Extra(417), .settings = {.encoder = "libmp3lame", .bitRate = 128000}},
    {.label = "Stereo - 44 kHz - 160 kbps", .wave = {0x0055, 2, 44100, 20000, 1, 0, 12}, .extra = Mp3Extra(522), .settings = {.encoder = "libmp3lame", .bitRate = 160000}},
    {.label = "Stereo - 44 kHz - 192 kbps", .wave = {0x0055, 2, 44100, 24000, 1, 0, 12}, .extra = Mp3Extra(626), .settings = {.encoder = "libmp3lame", .bitRate = 192000}},
    {.label = "Stereo - 44 kHz - 256 kbps", .wave = {0x0055, 2, 44100, 32000, 1, 0, 12}, .extra = Mp3Extra(835), .settings = {.encoder = "libmp3lame", .bitRate = 256000}},
    {.label = "Stereo - 44 kHz - 320 kbps", .wave = {0x0055, 2, 44100, 40000, 1, 0, 12}, .extra = Mp3Extra(1044), .settings = {.encoder = "libmp3lame", .bitRate = 320000}},
    {.label = "Stereo - 48 kHz - 128 kbps", .wave = {0x0055, 2, 48000, 16000, 1, 0, 12}, .extra = Mp3Extra(384), .settings = {.encoder = "libmp3lame", .bitRate = 128000}},
    {.label = "Stereo - 48 kHz - 192 kbps", .wave = {0x0055, 2, 48000, 24000, 1, 0, 12}, .extra = Mp3Extra(576), .settings = {.encoder = "libmp3lame", .bitRate = 192000}},
    {.label = "Stereo - 48 kHz - 256 kbps", .wave = {0x0055, 2, 48000, 32000, 1, 0, 12}, .extra = Mp3Extra(768), .settings = {.encoder = "libmp3lame", .bitRate = 256000}},
    {.label = "Stereo - 48 kHz - 320 kbps", .wave = {0x0055, 2, 48000, 40000, 1, 0, 12}, .extra = Mp3Extra(960), .settings = {.encoder = "libmp3lame", .bitRate = 320000}},
};
constexpr FormatDescriptor kMp2Formats[] = {
    {.label = "Mono - 16 kHz - 32 kbps", .wave = {0x0050, 1, 16000, 4000, 1, 0, 22}, .extra = Mp2Extra(32000, kMpegSingleChannel, 0), .settings = {.encoder = "libtwolame", .bitRate = 32000}},
    {.label = "Mono - 16 kHz - 64 kbps", .wave = {0x0050, 1, 16000, 8000, 1, 0, 22}, .extra = Mp2Extra(64000, kMpegSingleChannel, 0), .settings = {.encoder = "libtwolame", .bitRate = 64000}},
    {.label = "Mono - 22 kHz - 48 kbps", .wave = {0x0050, 1, 22050, 6000, 1, 0, 22}, .extra = Mp2Extra(48000, kMpegSingleChannel, 0), .settings = {.encoder = "libtwolame", .bitRate = 48000}},
    {.label = "Mono - 22 kHz - 64 kbps", .wave = {0x0050, 1, 22050, 8000, 1, 0, 22}, .extra = Mp2Extra(64000, kMpegSingleChannel, 0), .settings = {.encoder = "libtwolame", .bitRate = 64000}},
    {.label = "Stereo - 22 kHz - 96 kbps", .wave = {0x0050, 2, 22050, 12000, 1, 0, 22}, .extra = Mp2Extra(96000, kMpegStereo, 0), .settings = {.encoder = "libtwolame", .bitRate = 96000}},
    {.label = "Stereo - 22 kHz - 128 kbps", .wave = {0x0050, 2, 22050, 16000, 1, 0, 22}, .extra = Mp2Extra(128000, kMpegStereo, 0), .settings = {.encoder = "libtwolame", .bitRate = 128000}},
    {.label = "Mono - 32 kHz - 96 kbps", .wave = {0x0050, 1, 32000, 12000, 1, 0, 22}, .extra = Mp2Extra(96000, kMpegSingleChannel, kMpegId1), .settings = {.encoder = "libtwolame", .bitRate = 96000}},
    {.label = "Stereo - 32 kHz - 128 kbps", .wave = {0x0050, 2, 32000, 16000, 1, 0, 22}, .extra = Mp2Extra(128000, kMpegStereo, kMpegId1), .settings = {.encoder = "libtwolame", .bitRate = 128000}},
    {.label = "Stereo - 32 kHz - 192 kbps", .wave = {0x0050, 2, 32000, 24000, 1, 0, 22}, .extra = Mp2Extra(192000, kMpegStereo, kMpegId1), .settings = {.encoder = "libtwolame", .bitRate = 192000}},
    {.label = "Mono - 44 kHz - 96 kbps", .wave = {0x0050, 1, 44100, 12000, 1, 0, 22}, .extra = Mp2Extra(96000, kMpegSingleChannel, kMpegId1), .settings = {.encoder = "libtwolame", .bitRate = 96000}},
    {.label = "Mono - 44 kHz - 128 kbps", .wave = {0x0050, 1, 44100, 16000, 1, 0, 22}, .extra = Mp2Extra(128000, kMpegSingleChannel, kMpegId1), .settings = {.encoder = "libtwolame", .bitRate = 128000}},
    {.label = "Mono - 44 kHz - 192 kbps", .wave = {0x0050, 1, 44100, 24000, 1, 0, 22}, .extra = Mp2Extra(192000, kMpegSingleChannel, kMpegId1), .settings = {.encoder = "libtwolame", .bitRate = 192000}},
    {.label = "Stereo - 44 kHz - 128 kbps", .wave = {0x0050, 2, 44100, 16000, 1, 0, 22}, .extra = Mp2Extra(128000, kMpegStereo, kMpegId1), .settings = {.encoder = "libtwolame", .bitRate = 128000}},
    {.label = "Stereo - 44 kHz - 160 kbps", .wave = {0x0050, 2, 44100, 20000, 1, 0, 22}, .extra = Mp2Extra(160000, kMpegStereo, kMpegId1), .settings = {.encoder = "libtwolame", .bitRate = 160000}},
    {.label = "Stereo - 44 kHz - 192 kbps", .wave = {0x0050, 2, 44100, 24000, 1, 0, 22}, .extra = Mp2Extra(192000, kMpegStereo, kMpegId1), .settings = {.encoder = "libtwolame", .bitRate = 192000}},
    {.label = "Stereo - 44 kHz - 224 kbps", .wave = {0x0050, 2, 44100, 28000, 1, 0, 22}, .extra = Mp2Extra(224000, kMpegStereo, kMpegId1), .settings = {.encoder = "libtwolame", .bitRate = 224000}},
    {.label = "Stereo - 44 kHz - 256 kbps", .wave = {0x0050, 2, 44100, 32000, 1, 0, 22}, .extra = Mp2Extra(256000, kMpegStereo, kMpegId1), .settings = {.encoder = "libtwolame", .bitRate = 256000}},
    {.label = "Stereo - 44 kHz - 320 kbps", .wave = {0x0050, 2, 44100, 40000, 1, 0, 22}, .extra = Mp2Extra(320000, kMpegStereo, kMpegId1), .settings = {.encoder = "libtwolame", .bitRate = 320000}},
    {.label = "Stereo - 44 kHz - 384 kbps", .wave = {0x0050, 2, 44100, 48000, 1, 0, 22}, .extra = Mp2Extra(384000, kMpegStereo, kMpegId1), .settings = {.encoder = "libtwolame", .bitRate = 384000}},
    {.label = "Mono - 48 kHz - 128 kbps", .wave = {0x0050, 1, 48000, 16000, 1, 0, 22}, .extra = Mp2Extra(128000, kMpegSingleChannel, kMpegId1), .settings = {.encoder = "libtwolame", .bitRate = 128000}},
    {.label = "Mono - 48 kHz - 192 kbps", .wave = {0x0050, 1, 48000, 24000, 1, 0, 22}, .extra = Mp2Extra(192000, kMpegSingleChannel, kMpegId1), .settings = {.encoder = "libtwolame", .bitRate = 192000}},
    {.label = "Stereo - 48 kHz - 192 kbps", .wave = {0x0050, 2, 48000, 24000, 1, 0, 22}, .extra = Mp2Extra(192000, kMpegStereo, kMpegId1), .settings = {.encoder = "libtwolame", .bitRate = 192000}},
    {.label = "Stereo - 48 kHz - 256 kbps", .wave = {0x0050, 2, 48000, 32000, 1, 0, 22}, .extra = Mp2Extra(256000, kMpegStereo, kMpegId1), .settings = {.encoder = "libtwolame", .bitRate = 256000}},
    {.label = "Stereo - 48 kHz - 320 kbps", .wave = {0x0050, 2, 48000, 40000, 1, 0, 22}, .extra = Mp2Extra(320000, kMpegStereo, kMpegId1), .settings = {.encoder = "libtwolame", .bitRate = 320000}},
    {.label = "Stereo - 48 kHz - 384 kbps", .wave = {0x0050, 2, 48000, 48000, 1, 0, 22}, .extra = Mp2Extra(384000, kMpegStereo, kMpegId1), .settings = {.encoder = "libtwolame", .bitRate = 384000}},
};
constexpr FormatDescriptor kWma1Formats[] = {
    {.label = "Mono - 22 kHz - 32 kbps", .wave = {0x0160, 1, 22050, 4000, 185, 16, 4}, .extra = Wma1Extra(1024), .settings = {.encoder = "wmav1", .bitRate = 32000}},
    {.label = "Stereo - 22 kHz - 32 kbps", .wave = {0x0160, 2, 22050, 4000, 185, 16, 4}, .extra = Wma1Extra(1024), .settings = {.encoder = "wmav1", .bitRate = 32000}},
    {.label = "Mono - 44 kHz - 64 kbps", .wave = {0x0160, 1, 44100, 8000, 371, 16, 4}, .extra = Wma1Extra(2048), .settings = {.encoder = "wmav1", .bitRate = 64000}},
    {.label = "Stereo - 44 kHz - 64 kbps", .wave = {0x0160, 2, 44100, 8000, 371, 16, 4}, .extra = Wma1Extra(2048), .settings = {.encoder = "wmav1", .bitRate = 64000}},
    {.label = "Stereo - 44 kHz - 96 kbps", .wave = {0x0160, 2, 44100, 12000, 557, 16, 4}, .extra = Wma1Extra(2048), .settings = {.encoder = "wmav1", .bitRate = 96000}},
    {.label = "Stereo - 44 kHz - 128 kbps", .wave = {0x0160, 2, 44100, 16000, 743, 16, 4}, .extra = Wma1Extra(2048), .settings = {.encoder = "wmav1", .bitRate = 128000}},
    {.label = "Stereo - 44 kHz - 160 kbps", .wave = {0x0160, 2, 44100, 20000, 928, 16, 4}, .extra = Wma1Extra(2048), .settings = {.encoder = "wmav1", .bitRate = 160000}},
    {.label = "Stereo - 44 kHz - 192 kbps", .wave = {0x0160, 2, 44100, 24000, 1114, 16, 4}, .extra = Wma1Extra(2048), .settings = {.encoder = "wmav1", .bitRate = 192000}},
    {.label = "Stereo - 48 kHz - 128 kbps", .wave = {0x0160, 2, 48000, 16000, 682, 16, 4}, .extra = Wma1Extra(2048), .settings = {.encoder = "wmav1", .bitRate = 128000}},
    {.label = "Stereo - 48 kHz - 192 kbps", .wave = {0x0160, 2, 48000, 24000, 1024, 16, 4}, .extra = Wma1Extra(2048), .settings = {.encoder = "wmav1", .bitRate = 192000}},
};
constexpr FormatDescriptor kWma2Formats[] = {
    {.label = "Mono - 16 kHz - 24 kbps", .wave = {0x0161, 1, 16000, 3000, 96, 16, 10}, .extra = Wma2Extra(512, 96), .settings = {.encoder = "wmav2", .bitRate = 24000}},
    {.label = "Mono - 22 kHz - 32 kbps", .wave = {0x0161, 1, 22050, 4000, 185, 16, 10}, .extra = Wma2Extra(1024, 185), .settings = {.encoder = "wmav2", .bitRate = 32000}},
    {.label = "Stereo - 22 kHz - 32 kbps", .wave = {0x0161, 2, 22050, 4000, 185, 16, 10}, .extra = Wma2Extra(1024, 185), .settings = {.encoder = "wmav2", .bitRate = 32000}},
    {.label = "Stereo - 22 kHz - 48 kbps", .wave = {0x0161, 2, 22050, 6000, 278, 16, 10}, .extra = Wma2Extra(1024, 278), .settings = {.encoder = "wmav2", .bitRate = 48000}},
    {.label = "Stereo - 32 kHz - 64 kbps", .wave = {0x0161, 2, 32000, 8000, 512, 16, 10}, .extra = Wma2Extra(2048, 512), .settings = {.encoder = "wmav2", .bitRate = 64000}},
    {.label = "Mono - 44 kHz - 48 kbps", .wave = {0x0161, 1, 44100, 6000, 278, 16, 10}, .extra = Wma2Extra(2048, 278), .settings = {.encoder = "wmav2", .bitRate = 48000}},
    {.label = "Mono - 44 kHz - 64 kbps", .wave = {0x0161, 1, 44100, 8000, 371, 16, 10}, .extra = Wma2Extra(2048, 371), .settings = {.encoder = "wmav2", .bitRate = 64000}},
    {.label = "Stereo - 44 kHz - 64 kbps", .wave = {0x0161, 2, 44100, 8000, 371, 16, 10}, .extra = Wma2Extra(2048, 371), .settings = {.encoder = "wmav2", .bitRate = 64000}},
    {.label = "Stereo - 44 kHz - 96 kbps", .wave = {0x0161, 2, 44100, 12000, 557, 16, 10}, .extra = Wma2Extra(2048, 557), .settings = {.encoder = "wmav2", .bitRate = 96000}},
    {.label = "Stereo - 44 kHz - 128 kbps", .wave = {0x0161, 2, 44100, 16000, 743, 16, 10}, .extra = Wma2Extra(2048, 743), .settings = {.encoder = "wmav2", .bitRate = 128000}},
    {.label = "Stereo - 44 kHz - 160 kbps", .wave = {0x0161, 2, 44100, 20000, 928, 16, 10}, .extra = Wma2Extra(2048, 928), .settings = {.encoder = "wmav2", .bitRate = 160000}},
    {.label = "Stereo - 44 kHz - 192 kbps", .wave = {0x0161, 2, 44100, 24000, 1114, 16, 10}, .extra = Wma2Extra(2048, 1114), .settings = {.encoder = "wmav2", .bitRate = 192000}},
    {.label = "Stereo - 48 kHz - 128 kbps", .wave = {0x0161, 2, 48000, 16000, 682, 16, 10}, .extra = Wma2Extra(2048, 682), .settings = {.encoder = "wmav2", .bitRate = 128000}},
    {.label = "Stereo - 48 kHz - 160 kbps", .wave = {0x0161, 2, 48000, 20000, 853, 16, 10}, .extra = Wma2Extra(2048, 853), .settings = {.encoder = "wmav2", .bitRate = 160000}},
    {.label = "Stereo - 48 kHz - 192 kbps", .wave = {0x0161, 2, 48000, 24000, 1024, 16, 10}, .extra = Wma2Extra(2048, 1024), .settings = {.encoder = "wmav2", .bitRate = 192000}},
};
// AC-3 and AAC carry the decoded samples' depth, 16, in wBitsPerSample, as FFmpeg's writer does:
// with 0 there, FFmpeg's reader takes the 'fact' count for wrong (more than one bit a sample)
// and estimates the length from the bit rate instead. MP2, MP3, GSM and G.723.1 keep 0, as
// their Windows format structures ask.
constexpr FormatDescriptor kAc3Formats[] = {
    {.label = "Stereo - 32 kHz - 192 kbps", .wave = {0x2000, 2, 32000, 24000, 1152, 16, 0}, .settings = {.encoder = "ac3", .bitRate = 192000}},
    {.label = "Mono - 44 kHz - 96 kbps", .wave = {0x2000, 1, 44100, 12000, 2, 16, 0}, .settings = {.encoder = "ac3", .bitRate = 96000}},
    {.label = "Mono - 44 kHz - 128 kbps", .wave = {0x2000, 1, 44100, 16000, 2, 16, 0}, .settings = {.encoder = "ac3", .bitRate = 128000}},
    {.label = "Stereo - 44 kHz - 192 kbps", .wave = {0x2000, 2, 44100, 24000, 2, 16, 0}, .settings = {.encoder = "ac3", .bitRate = 192000}},
    {.label = "Stereo - 44 kHz - 256 kbps", .wave = {0x2000, 2, 44100, 32000, 2, 16, 0}, .settings = {.encoder = "ac3", .bitRate = 256000}},
    {.label = "Stereo - 44 kHz - 384 kbps", .wave = {0x2000, 2, 44100, 48000, 2, 16, 0}, .settings = {.encoder = "ac3", .bitRate = 384000}},
    {.label = "Mono - 48 kHz - 96 kbps", .wave = {0x2000, 1, 48000, 12000, 384, 16, 0}, .settings = {.encoder = "ac3", .bitRate = 96000}},
    {.label = "Mono - 48 kHz - 128 kbps", .wave = {0x2000, 1, 48000, 16000, 512, 16, 0}, .settings = {.encoder = "ac3", .bitRate = 128000}},
    {.label = "Mono - 48 kHz - 192 kbps", .wave = {0x2000, 1, 48000, 24000, 768, 16, 0}, .settings = {.encoder = "ac3", .bitRate = 192000}},
    {.label = "Stereo - 48 kHz - 192 kbps", .wave = {0x2000, 2, 48000, 24000, 768, 16, 0}, .settings = {.encoder = "ac3", .bitRate = 192000}},
    {.label = "Stereo - 48 kHz - 224 kbps", .wave = {0x2000, 2, 48000, 28000, 896, 16, 0}, .settings = {.encoder = "ac3", .bitRate = 224000}},
    {.label = "Stereo - 48 kHz - 256 kbps", .wave = {0x2000, 2, 48000, 32000, 1024, 16, 0}, .settings = {.encoder = "ac3", .bitRate = 256000}},
    {.label = "Stereo - 48 kHz - 320 kbps", .wave = {0x2000, 2, 48000, 40000, 1280, 16, 0}, .settings = {.encoder = "ac3", .bitRate = 320000}},
    {.label = "Stereo - 48 kHz - 384 kbps", .wave = {0x2000, 2, 48000, 48000, 1536, 16, 0}, .settings = {.encoder = "ac3", .bitRate = 384000}},
    {.label = "Stereo - 48 kHz - 448 kbps", .wave = {0x2000, 2, 48000, 56000, 1792, 16, 0}, .settings = {.encoder = "ac3", .bitRate = 448000}},
    {.label = "Stereo - 48 kHz - 640 kbps", .wave = {0x2000, 2, 48000, 80000, 2560, 16, 0}, .settings = {.encoder = "ac3", .bitRate = 640000}},
};
constexpr FormatDescriptor kAacFormats[] = {
    {.label = "Mono - 22 kHz - 32 kbps", .wave = {0x00FF, 1, 22050, 4000, 1, 16, 0}, .settings = {.encoder = "aac", .bitRate = 32000, .settledLambda = 180}},
    {.label = "Stereo - 22 kHz - 64 kbps", .wave = {0x00FF, 2, 22050, 8000, 1, 16, 0}, .settings = {.encoder = "aac", .bitRate = 64000, .settledLambda = 360}},
    {.label = "Stereo - 32 kHz - 96 kbps", .wave = {0x00FF, 2, 32000, 12000, 1, 16, 0}, .settings = {.encoder = "aac", .bitRate = 96000, .settledLambda = 440}},
    {.label = "Mono - 44 kHz - 64 kbps", .wave = {0x00FF, 1, 44100, 8000, 1, 16, 0}, .settings = {.encoder = "aac", .bitRate = 64000, .settledLambda = 250}},
    {.label = "Mono - 44 kHz - 96 kbps", .wave = {0x00FF, 1, 44100, 12000, 1, 16, 0}, .settings = {.encoder = "aac", .bitRate = 96000, .settledLambda = 270}},
    {.label = "Stereo - 44 kHz - 96 kbps", .wave = {0x00FF, 2, 44100, 12000, 1, 16, 0}, .settings = {.encoder = "aac", .bitRate = 96000, .settledLambda = 420}},
    {.label = "Stereo - 44 kHz - 128 kbps", .wave = {0x00FF, 2, 44100, 16000, 1, 16, 0}, .settings = {.encoder = "aac", .bitRate = 128000, .settledLambda = 590}},
    {.label = "Stereo - 44 kHz - 160 kbps", .wave = {0x00FF, 2, 44100, 20000, 1, 16, 0}, .settings = {.encoder = "aac", .bitRate = 160000, .settledLambda = 610}},
    {.label = "Stereo - 44 kHz - 192 kbps", .wave = {0x00FF, 2, 44100, 24000, 1, 16, 0}, .settings = {.encoder = "aac", .bitRate = 192000, .settledLambda = 600}},
    {.label = "Stereo - 44 kHz - 256 kbps", .wave = {0x00FF, 2, 44100, 32000, 1, 16, 0}, .settings = {.encoder = "aac", .bitRate = 256000, .settledLambda = 780}},
    {.label = "Mono - 48 kHz - 96 kbps", .wave = {0x00FF, 1, 48000, 12000, 1, 16, 0}, .settings = {.encoder = "aac", .bitRate = 96000, .settledLambda = 300}},
    {.label = "Stereo - 48 kHz - 128 kbps", .wave = {0x00FF, 2, 48000, 16000, 1, 16, 0}, .settings = {.encoder = "aac", .bitRate = 128000, .settledLambda = 600}},
    {.label = "Stereo - 48 kHz - 192 kbps", .wave = {0x00FF, 2, 48000, 24000, 1, 16, 0}, .settings = {.encoder = "aac", .bitRate = 192000, .settledLambda = 610}},
    {.label = "Stereo - 48 kHz - 256 kbps", .wave = {0x00FF, 2, 48000, 32000, 1, 16, 0}, .settings = {.encoder = "aac", .bitRate = 256000, .settledLambda = 700}},
    {.label = "Stereo - 48 kHz - 320 kbps", .wave = {0x00FF, 2, 48000, 40000, 1, 16, 0}, .settings = {.encoder = "aac", .bitRate = 320000, .settledLambda = 880}},
};

// The 13 codecs, then the "all cores" twins of MPEG Layer-3 and AAC with their serial codec's
// formats. Segment splices: PCM and G.711 keep no state (identical bytes) but cost less to encode
// than to cut, so they are cut only when asked; AC-3 needs one frame of history for its
// transform; the ADPCM encoders carry only the step size from block to block, which adapts
// within a dozen samples, so one block of pre-roll (at least 500 samples) gives the joins the
// serial encode's quality (with none, the joins lost up to 7 dB; four blocks were 4 % more
// encoding at 4 s segments); their encoders are so cheap that the stream's own thread, which
// reads, copies and writes, is as busy as a worker, so from 8 cores on it keeps a core of its own
// (on 2 cores two workers beside it take 0.59 times the serial encode's time, on 4 cores four
// workers are faster than three). Their segments are 2 s long: with one block of pre-roll, 3 s
// and 4 s were no faster on 8 cores and on 15 some 15 % slower (the last segments end less
// together), holding 3-8 MiB more. AC-3's are 4 s long: at 1 s the stream's thread opened and
// spliced a segment every few milliseconds; at 4 s, on 8 workers, AC-3 took 0.45 s instead of
// 0.68 (10 minutes of 44.1 kHz stereo, a loaded machine); at 6 s it took longer on 15 cores.
// MP2 and WMA at 4 s instead of 2, and MP3 at 4.5 s instead of 3, spent 2-5 % less CPU on 4 and
// 8 cores but gained nothing on 15, where the segments in flight held 10-14 MiB more.
// MP3 can be cut only with LAME's bit reservoir off, so that no frame borrows bits from a dropped
// one.
constexpr CodecDescriptor kCodecs[] = {
    {.index = 0,
     .friendlyName = u"PCM",
     .encoders = {"pcm_u8", "pcm_s16le"},
     .formatTag = 0x0001,
     .kind = CodecKind::Pcm,
     .clsid = CodecClassId(0),
     .formats = kPcmFormats,
     .framing = {.evenEnd = EvenEnd::SilentSample, .silence = 0x80},
     .splice = {.enabled = true, .segmentMilliseconds = 3000, .serialByDefault = true}},
    {.index = 1,
     .friendlyName = u"IMA ADPCM",
     .encoders = {"adpcm_ima_wav"},
     .formatTag = 0x0011,
     .kind = CodecKind::ImaAdpcm,
     .clsid = CodecClassId(1),
     .formats = kImaAdpcmFormats,
     .framing = kFixedBlocks,
     .splice = {.enabled = true, .preRoll = 1, .segmentMilliseconds = 2000, .readerCoreFrom = 8}},
    {.index = 2,
     .friendlyName = u"MS ADPCM",
     .encoders = {"adpcm_ms"},
     .formatTag = 0x0002,
     .kind = CodecKind::MsAdpcm,
     .clsid = CodecClassId(2),
     .formats = kMsAdpcmFormats,
     .framing = kFixedBlocks,
     .splice = {.enabled = true, .preRoll = 1, .segmentMilliseconds = 2000, .readerCoreFrom = 8}},
    {.index = 3,
     .friendlyName = u"A-law (G.711)",
     .encoders = {"pcm_alaw"},
     .formatTag = 0x0006,
     .kind = CodecKind::ALaw,
     .clsid = CodecClassId(3),
     .formats = kALawFormats,
     .framing = {.evenEnd = EvenEnd::SilentSample, .silence = 0xD5},
     .splice = {.enabled = true, .segmentMilliseconds = 3000, .serialByDefault = true}},
    {.index = 4,
     .friendlyName = u"u-law (G.711)",
     .encoders = {"pcm_mulaw"},
     .formatTag = 0x0007,
     .kind = CodecKind::MuLaw,
     .clsid = CodecClassId(4),
     .formats = kMuLawFormats,
     .framing = {.evenEnd = EvenEnd::SilentSample, .silence = 0xFF},
     .splice = {.enabled = true, .segmentMilliseconds = 3000, .serialByDefault = true}},
    // GSM 6.10 and G.723.1 stay on one thread: their long-term predictors feed back what the
    // encoder itself decoded, so an encoder started anywhere else stays apart from the serial
    // one until the signal lets the two fall together, which a steady tone never does (GSM at
    // 44.1 kHz, a 551 Hz sawtooth: 3 to 5 dB lost at joins after 256 or 512 frames of pre-roll;
    // GSM at 8 kHz lost 1.7 dB after 384 frames on music; G.723.1 3.6 dB after 256 frames).
    {.index = 5,
     .friendlyName = u"GSM 6.10",
     .encoders = {"libgsm_ms"},
     .formatTag = 0x0031,
     .kind = CodecKind::Gsm,
     .clsid = CodecClassId(5),
     .formats = kGsmFormats,
     .framing = {.fixedBlocks = true, .evenBlockCount = true}},
    {.index = 6,
     .friendlyName = u"G.723.1",
     .encoders = {"g723_1"},
     .formatTag = 0x0042,
     .kind = CodecKind::G7231,
     .clsid = CodecClassId(6),
     .formats = kG7231Formats,
     .framing = {.tailSilence = 60}},
    {.index = 7,
     .friendlyName = u"MPEG Layer-3 (LAME)",
     .encoders = {"libmp3lame"},
     .formatTag = 0x0055,
     .kind = CodecKind::Mp3,
     .clsid = CodecClassId(7),
     .formats = kMp3Formats,
     .framing = kMpegFraming},
    // TwoLAME and FFmpeg's WMA encoders keep nothing from frame to frame but the last frame's
    // samples: one frame of pre-roll gives the serial encode's bytes.
    {.index = 8,
     .friendlyName = u"MPEG Layer-2 (TwoLAME)",
     .encoders = {"libtwolame"},
     .formatTag = 0x0050,
     .kind = CodecKind::Mp2,
     .clsid = CodecClassId(8),
     .formats = kMp2Formats,
     .framing = {.tailSilence = 481, .evenEnd = EvenEnd::SilentMpegFrame},
     .splice = {.enabled = true, .preRoll = 1, .segmentMilliseconds = 2000}},
    {.index = 9,
     .friendlyName = u"WMA Version 1 (FFmpeg)",
     .encoders = {"wmav1"},
     .formatTag = 0x0160,
     .kind = CodecKind::Wma1,
     .clsid = CodecClassId(9),
     .formats = kWma1Formats,
     .framing = kWmaFraming,
     .splice = {.enabled = true, .preRoll = 1, .segmentMilliseconds = 2000}},
    {.index = 10,
     .friendlyName = u"WMA Version 2 (FFmpeg)",
     .encoders = {"wmav2"},
     .formatTag = 0x0161,
     .kind = CodecKind::Wma2,
     .clsid = CodecClassId(10),
     .formats = kWma2Formats,
     .framing = kWmaFraming,
     .splice = {.enabled = true, .preRoll = 1, .segmentMilliseconds = 2000}},
    {.index = 11,
     .friendlyName = u"AC-3 (A/52)",
     .encoders = {"ac3"},
     .formatTag = 0x2000,
     .kind = CodecKind::Ac3,
     .clsid = CodecClassId(11),
     .formats = kAc3Formats,
     .framing = kWholeFrames,
     .splice = {.enabled = true, .preRoll = 1, .segmentMilliseconds = 4000}},
    {.index = 12,
     .friendlyName = u"AAC (ADTS)",
     .encoders = {"aac"},
     .formatTag = 0x00FF,
     .kind = CodecKind::Aac,
     .clsid = CodecClassId(12),
     .formats = kAacFormats,
     .framing = kAacFraming},
    {.index = 13,
     .friendlyName = u"MPEG Layer-3 (LAME, all cores)",
     .encoders = {"libmp3lame"},
     .formatTag = 0x0055,
     .kind = CodecKind::Mp3,
     .clsid = CodecClassId(13),
     .formats = kMp3Formats,
     .framing = kMpegFraming,
     .options = "reservoir=0",
     .splice = {.enabled = true, .preRoll = 4, .postRoll = 1, .segmentMilliseconds = 3000}},
    // A new AAC encoder's rate control (its lambda, from 120) takes some 800 frames to settle,
    // at two to three times the steady cost in the first 200: so each worker keeps its encoder
    // from segment to segment (warmPreRoll), and only its first segment takes a long pre-roll.
    // That encoder starts its lambda near where it settles (the formats' settledLambda), which
    // saves most of the warm-up: 200 frames of pre-roll (5 s at 44.1 kHz) then join as well as
    // 250 did from 120 (with 200 from 120 a join lost up to 2.1 dB), and 10 minutes on 8
    // workers take 5 % less CPU. A warm encoder needs 8: at 1 or 2 a join clicks or loses
    // 0.9 dB, at 4 0.3 dB, from 6 up nothing more. The segments are at least 5 s long, longer on
    // fewer workers, so that little input is held.
    {.index = 14,
     .friendlyName = u"AAC (ADTS, all cores)",
     .encoders = {"aac"},
     .formatTag = 0x00FF,
     .kind = CodecKind::Aac,
     .clsid = CodecClassId(14),
     .formats = kAacFormats,
     .framing = kAacFraming,
     .splice = {.enabled = true, .preRoll = 200, .postRoll = 1, .segmentMilliseconds = 5000, .warmPreRoll = 8}},
};
// clang-format on

}  // namespace

// Hands out a view of the constant array without copying it. The array lives as long as the module
// and is not changed at run time, so callers may keep references into it, as CCodecFilter does
// with its codec_, and threads may read it without a lock. An entry's position equals its index
// field, 0 to 14, and the last byte of its class id. Adding a codec at the end keeps the existing
// positions and ids, whereas inserting one earlier would shift what a caller gets from an
// expression such as CodecTable()[7].
std::span<const CodecDescriptor> CodecTable() { return kCodecs; }
