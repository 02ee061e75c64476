/*
 * Checks the messages AMGetErrorTextA writes for HRESULTs. The tests of wording read a message
 * through Text, which supplies an ample buffer; the cut and null-buffer tests call the function
 * directly, because the buffer itself is what they vary. One table, kCodes, feeds both the check
 * that a code has a message of its own and the pairwise check that different codes read
 * differently, so a code added there gets both.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dshow/dshow.h"

namespace {

// The count the function returns leaves out the terminating zero, so it has to equal strlen. A
// mismatch is recorded without stopping the test, and the caller still gets the text up to the
// zero.
std::string Text(HRESULT hr) {
  char buffer[1024];
  const DWORD n = AMGetErrorTextA(hr, buffer, sizeof buffer);
  EXPECT_EQ(n, std::strlen(buffer));
  return buffer;
}

// Every code the layer defines, and the system codes it passes on.
// clang-format off
constexpr HRESULT kCodes[] = {
    VFW_S_NO_MORE_ITEMS, VFW_S_PARTIAL_RENDER, VFW_E_INVALIDMEDIATYPE, VFW_E_INVALIDSUBTYPE, VFW_E_NEED_OWNER,
    VFW_E_ENUM_OUT_OF_SYNC, VFW_E_ALREADY_CONNECTED, VFW_E_FILTER_ACTIVE, VFW_E_NO_TYPES, VFW_E_NO_ACCEPTABLE_TYPES,
    VFW_E_INVALID_DIRECTION, VFW_E_NOT_CONNECTED, VFW_E_NO_ALLOCATOR, VFW_E_RUNTIME_ERROR, VFW_E_BUFFER_OVERFLOW,
    VFW_E_NOT_FOUND, VFW_E_CANNOT_CONNECT, VFW_E_CANNOT_RENDER, VFW_E_NOT_STOPPED, VFW_E_WRONG_STATE,
    VFW_E_TYPE_NOT_ACCEPTED, VFW_E_NO_TRANSPORT, VFW_E_INVALID_FILE_FORMAT, VFW_E_UNKNOWN_FILE_TYPE,
    VFW_E_NOT_IN_GRAPH, VFW_E_SAMPLE_TIME_NOT_SET, VFW_E_MEDIA_TIME_NOT_SET, SFX_E_SOURCE_NOT_REGULAR,
    SFX_E_SOURCE_IS_DIRECTORY, SFX_E_SOURCE_READ, SFX_E_SOURCE_DANGLING_LINK, SFX_E_SOURCE_EMPTY, SFX_E_NOT_WAVE, SFX_E_NO_FMT_CHUNK, SFX_E_NO_DATA_CHUNK,
    SFX_E_FMT_TOO_SHORT, SFX_E_BAD_EXTENSIBLE, SFX_E_UNSUPPORTED_SUBFORMAT, SFX_E_BAD_CHANNELS,
    SFX_E_BAD_SAMPLE_RATE, SFX_E_BAD_BITS, SFX_E_BAD_BLOCK_ALIGN, SFX_E_NO_DS64, SFX_E_TOO_MANY_CHUNKS,
    SFX_E_BIG_ENDIAN, SFX_E_BAD_CHUNK, SFX_E_UNKNOWN_FORMAT, SFX_E_SOURCE_IS_IMAGE, SFX_E_NO_AUDIO_STREAM,
    SFX_E_DEMUX_DAMAGED, SFX_E_DEMUX_TIMEOUT, SFX_E_NO_AUDIO_DECODER, SFX_E_ENCODER_FAILED, SFX_E_ENCODER_OPEN,
    SFX_E_ENCODER_MISSING, SFX_E_FORMAT_NOT_OFFERED, SFX_E_RESAMPLER_FAILED, SFX_E_INPUT_NOT_PCM,
    SFX_E_UNDECODABLE_STREAM, SFX_E_NO_AUDIO_DECODED, SFX_E_NO_FILE_NAME,
    SFX_E_WRITE_FAILED, SFX_E_DEST_NOT_WRITABLE, SFX_E_OUTPUT_TOO_LARGE, E_NOTIMPL, E_NOINTERFACE, E_POINTER,
    E_ABORT, E_FAIL, E_UNEXPECTED, E_ACCESSDENIED, E_OUTOFMEMORY, E_INVALIDARG, CLASS_E_NOAGGREGATION,
    REGDB_E_CLASSNOTREG, CO_E_NOTINITIALIZED, DISP_E_TYPEMISMATCH, STG_E_INVALIDFUNCTION, STG_E_MEDIUMFULL,
    STG_E_WRITEFAULT, STG_E_READFAULT, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
    HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND),
    HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE), HRESULT_FROM_WIN32(ERROR_WRITE_FAULT),
    HRESULT_FROM_WIN32(ERROR_READ_FAULT), HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION),
    HRESULT_FROM_WIN32(ERROR_HANDLE_DISK_FULL), HRESULT_FROM_WIN32(ERROR_FILE_EXISTS),
    HRESULT_FROM_WIN32(ERROR_DISK_FULL),
    HRESULT_FROM_WIN32(ERROR_INVALID_NAME), HRESULT_FROM_WIN32(ERROR_DIR_NOT_EMPTY),
    HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME), HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE),
    HRESULT_FROM_WIN32(ERROR_DIRECTORY), HRESULT_FROM_WIN32(ERROR_TOO_MANY_LINKS),
    HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED), HRESULT_FROM_WIN32(ERROR_IO_DEVICE),
    HRESULT_FROM_WIN32(ERROR_NOT_READY), HRESULT_FROM_WIN32(ERROR_BROKEN_PIPE),
    HRESULT_FROM_WIN32(ERROR_BAD_FILE_TYPE), HRESULT_FROM_WIN32(ERROR_CANT_RESOLVE_FILENAME),
    SfxLowSampleRate(10), SfxTooManyChannels(64),
};
// clang-format on

class EveryCode : public ::testing::TestWithParam<HRESULT> {};

// A non-empty message is not enough: the two searches also reject the general wordings, so a code
// that gets only a stock phrase fails here.
TEST_P(EveryCode, HasItsOwnText) {
  const std::string text = Text(GetParam());
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text.find("Unknown error"), std::string::npos) << text;
  EXPECT_EQ(text.find("System error"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Codes, EveryCode, ::testing::ValuesIn(kCodes));

TEST(ErrorText, TextsAreDistinct) {
  // Starting j at i + 1 compares a pair once and skips a code against itself. Entries of equal
  // value are passed over, since the same HRESULT must give the same text.
  for (std::size_t i = 0; i < std::size(kCodes); ++i)
    for (std::size_t j = i + 1; j < std::size(kCodes); ++j)
      if (kCodes[i] != kCodes[j]) {
        EXPECT_NE(Text(kCodes[i]), Text(kCodes[j])) << std::hex << kCodes[i];
      }
}

// Exact equality also rules out a trailing line break, which Windows' own FormatMessage puts after
// its system messages.
TEST(ErrorText, SystemWording) {
  EXPECT_EQ(Text(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)), "The system cannot find the file specified.");
  EXPECT_EQ(Text(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)), "The system cannot find the path specified.");
  EXPECT_EQ(Text(E_ACCESSDENIED), "Access is denied.");
  EXPECT_EQ(Text(HRESULT_FROM_WIN32(ERROR_DISK_FULL)), "There is not enough space on the disk.");
}

TEST(ErrorText, FormatTagCodes) {
  // The tag is part of the code, so the message can be rebuilt from the HRESULT alone. It is
  // printed with four hex digits: 0x55 must come out as 0x0055.
  EXPECT_EQ(Text(SfxUnsupportedTag(0x1234)), "The WAV file has an unsupported format tag 0x1234.");
  EXPECT_EQ(Text(SfxUnsupportedTag(0x0055)), "The WAV file has an unsupported format tag 0x0055.");
  EXPECT_EQ(Text(SfxCompressedSource(WAVE_FORMAT_MPEGLAYER3)),
            "The source is compressed (format tag 0x0055, MPEG Layer-3) and no filter in the graph decodes it.");
  // A tag without a known name must still show its number; only that part of the wording is fixed
  // here.
  EXPECT_NE(Text(SfxCompressedSource(0x7777)).find("0x7777"), std::string::npos);
  EXPECT_EQ(Text(SfxUndecodableSource(0x0045)),
            "The source's audio (format tag 0x0045, G.726 ADPCM) is damaged or in a form that its decoder cannot "
            "read.");
  // Where a known tag is followed by its format's name, an unknown one gets this phrase in the
  // same place.
  EXPECT_NE(Text(SfxUndecodableSource(0x7777)).find("0x7777, an unknown format"), std::string::npos);
}

TEST(ErrorText, UnknownCodesShowTheCode) {
  EXPECT_NE(Text(static_cast<HRESULT>(0x8ABC1234)).find("0x8ABC1234"), std::string::npos);
  // The macro wraps 9999 (0x270F) into 0x8007270F, and the message must show the Win32 number in
  // decimal rather than only the wrapped code.
  EXPECT_NE(Text(HRESULT_FROM_WIN32(9999)).find("9999"), std::string::npos);
}

// maxLen counts the terminating zero and expected does not. For the 17 characters used here,
// expected is the smaller of maxLen - 1 and 17, and 0 when maxLen is 0: a buffer of 10 holds 9
// characters and the zero.
struct CutCase {
  DWORD maxLen;
  DWORD expected;
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << "buffer " << c.maxLen; }

class BufferCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(BufferCut, WritesAtMostTheBufferWithTheZero) {
  const std::string full = Text(E_ACCESSDENIED);  // "Access is denied." (17)
  char buffer[64];
  // The fill makes an untouched byte recognisable. The check behind the buffer reads
  // buffer[maxLen], so a case's maxLen must stay below 64; with maxLen 0 it shows that not even
  // the zero was written.
  std::memset(buffer, 'x', sizeof buffer);
  const DWORD n = AMGetErrorTextA(E_ACCESSDENIED, buffer, GetParam().maxLen);
  EXPECT_EQ(n, GetParam().expected);
  if (GetParam().maxLen > 0) {
    EXPECT_EQ(buffer[n], '\0');
    EXPECT_EQ(std::string(buffer), full.substr(0, n));
  }
  EXPECT_EQ(buffer[GetParam().maxLen], 'x');  // nothing beyond the buffer
}

// The edges are 17, one byte short of the text with its zero, so the last letter is lost, and 18,
// where it just fits. 40 shows that spare room does not change the count.
INSTANTIATE_TEST_SUITE_P(Lengths, BufferCut,
                         ::testing::Values(CutCase{0, 0}, CutCase{1, 0}, CutCase{2, 1}, CutCase{10, 9}, CutCase{17, 16},
                                           CutCase{18, 17}, CutCase{40, 17}));

// The length claims 100 bytes, so it is the null pointer alone that must lead to a count of 0.
TEST(ErrorText, NullBufferWritesNothing) { EXPECT_EQ(AMGetErrorTextA(E_FAIL, nullptr, 100), 0u); }

// The codes that carry a number name it.
TEST(ErrorText, LowRatesAndChannelCountsAreNamed) {
  EXPECT_EQ(Text(SfxLowSampleRate(10)),
            "The source declares a sample rate of 10 Hz; the lowest that can be converted is 1000 Hz.");
  // 999 is the last whole rate below the limit named in the message.
  EXPECT_EQ(Text(SfxLowSampleRate(999)),
            "The source declares a sample rate of 999 Hz; the lowest that can be converted is 1000 Hz.");
  EXPECT_EQ(Text(SfxTooManyChannels(64)), "The source has 64 channels; at most 63 can be mixed down.");
  EXPECT_EQ(Text(SfxTooManyChannels(1024)), "The source has 1024 channels; at most 63 can be mixed down.");
}

}  // namespace
