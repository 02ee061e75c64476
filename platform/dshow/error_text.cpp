// AMGetErrorTextA: the English text for every result the layer hands out.
#include <cstdio>
#include <cstring>

#include "dshow/errors.h"
#include "dshow/mediatypes.h"

namespace {

// One entry of the exact-match table. The key is the whole HRESULT, severity and facility
// included, so success codes such as S_FALSE can have a text too. The scan stops at the first
// match, so a second entry with the same value would never be reached.
struct ErrorText {
  HRESULT hr;
  // A string literal, so the pointer stays valid for the life of the program and nothing frees it.
  const char* text;
};

// Framework and system codes. The Win32 texts are the system's own wording.
constexpr ErrorText kTexts[] = {
    {S_OK, "The operation completed successfully."},
    {S_FALSE, "The operation completed, with a result of false."},
    {VFW_S_NO_MORE_ITEMS, "The end of the list has been reached."},
    {VFW_S_PARTIAL_RENDER, "Some of the streams in this file are in an unsupported format and were not rendered."},
    {VFW_E_INVALIDMEDIATYPE, "The specified media type is invalid."},
    {VFW_E_INVALIDSUBTYPE, "The specified media subtype is invalid."},
    {VFW_E_NEED_OWNER, "This object can only be created as an aggregated object."},
    {VFW_E_ENUM_OUT_OF_SYNC,
     "The state of the enumerated object has changed and is now inconsistent with the state of the enumerator."},
    {VFW_E_ALREADY_CONNECTED, "At least one of the pins involved in the operation is already connected."},
    {VFW_E_FILTER_ACTIVE, "This operation cannot be performed because the filter is active."},
    {VFW_E_NO_TYPES, "One of the specified pins supports no media types."},
    {VFW_E_NO_ACCEPTABLE_TYPES, "There is no common media type between these pins."},
    {VFW_E_INVALID_DIRECTION, "Two pins of the same direction cannot be connected together."},
    {VFW_E_NOT_CONNECTED, "The operation cannot be performed because the pins are not connected."},
    {VFW_E_NO_ALLOCATOR, "No sample buffer allocator is available."},
    {VFW_E_RUNTIME_ERROR, "A run-time error occurred."},
    {VFW_E_BUFFER_OVERFLOW, "The buffer is not big enough."},
    {VFW_E_NOT_FOUND, "An object or name was not found."},
    {VFW_E_CANNOT_CONNECT, "No combination of intermediate filters could be found to make the connection."},
    {VFW_E_CANNOT_RENDER, "No combination of filters could be found to render the stream."},
    {VFW_E_NOT_STOPPED, "The operation could not be performed because the filter is not stopped."},
    {VFW_E_WRONG_STATE, "The operation could not be performed because the filter is in the wrong state."},
    {VFW_E_TYPE_NOT_ACCEPTED, "This media type is not accepted by the pin it was offered to."},
    {VFW_E_NO_TRANSPORT, "The pins cannot agree on a transport: one pushes samples and the other only pulls them."},
    {VFW_E_INVALID_FILE_FORMAT, "The file format is invalid."},
    {VFW_E_UNKNOWN_FILE_TYPE, "The media type of this file is not recognized."},
    {VFW_E_NOT_IN_GRAPH, "Cannot perform the requested function on an object that is not in the filter graph."},
    {VFW_E_SAMPLE_TIME_NOT_SET, "This sample has no time stamps set."},
    {VFW_E_MEDIA_TIME_NOT_SET, "This sample has no media times set."},

    {SFX_E_SOURCE_NOT_REGULAR, "The source is not a regular file (it is a pipe, a device or a socket)."},
    {SFX_E_SOURCE_IS_DIRECTORY, "The source is a folder, not a file."},
    {SFX_E_SOURCE_READ, "The source file could not be read: an input/output error occurred."},
    {SFX_E_SOURCE_DANGLING_LINK, "The source is a symbolic link that points to nothing."},
    {SFX_E_SOURCE_EMPTY, "The source file is empty."},
    {SFX_E_NOT_WAVE, "The source is not a WAV file."},
    {SFX_E_NO_FMT_CHUNK, "The WAV file has no 'fmt ' chunk."},
    {SFX_E_NO_DATA_CHUNK, "The WAV file has no 'data' chunk."},
    {SFX_E_FMT_TOO_SHORT, "The WAV file's 'fmt ' chunk is too short to describe a format."},
    {SFX_E_BAD_EXTENSIBLE, "The WAV file's extensible format is missing its extension or has it cut short."},
    {SFX_E_UNSUPPORTED_SUBFORMAT, "The WAV file's extensible format names a sub-format that is not supported."},
    {SFX_E_BAD_CHANNELS, "The WAV file declares an invalid number of channels."},
    {SFX_E_BAD_SAMPLE_RATE, "The WAV file declares an invalid sample rate."},
    {SFX_E_BAD_BITS, "The WAV file declares an invalid number of bits per sample."},
    {SFX_E_BAD_BLOCK_ALIGN, "The WAV file declares a block alignment that does not match its format."},
    {SFX_E_NO_DS64, "The RF64 file has no valid 'ds64' chunk."},
    {SFX_E_TOO_MANY_CHUNKS, "The WAV file has too many chunks."},
    {SFX_E_BIG_ENDIAN, "The file is a big-endian RIFX file, which is not supported."},
    {SFX_E_BAD_CHUNK, "The WAV file has a chunk header that cannot be read."},
    {SFX_E_UNKNOWN_FORMAT, "The source is neither a WAV file nor an audio file in a format that can be read."},
    {SFX_E_SOURCE_IS_IMAGE, "The source is an image, not an audio file."},
    {SFX_E_NO_AUDIO_STREAM, "The source file holds no audio that can be read."},
    {SFX_E_DEMUX_DAMAGED, "The source audio file is damaged or cut short: its header cannot be read."},
    {SFX_E_DEMUX_TIMEOUT, "The source audio file took too long to open; it may be damaged."},
    {SFX_E_NO_AUDIO_DECODER, "No installed decoder reads the audio format of the source file."},
    {SFX_E_ENCODER_FAILED, "The encoder failed while compressing the audio."},
    {SFX_E_ENCODER_OPEN, "The encoder refused the chosen format settings."},
    {SFX_E_ENCODER_MISSING, "The encoder for this codec is not available on this system."},
    {SFX_E_FORMAT_NOT_OFFERED, "The codec does not offer the chosen output format."},
    {SFX_E_RESAMPLER_FAILED, "The audio could not be converted to the sample format the encoder needs."},
    {SFX_E_INPUT_NOT_PCM, "The codec accepts only uncompressed PCM audio as input."},
    {SFX_E_UNDECODABLE_STREAM, "The source's audio is damaged or in a form that its decoder cannot read."},
    {SFX_E_NO_AUDIO_DECODED, "The source declares a length of audio, but none of it could be decoded."},
    {SFX_E_NO_FILE_NAME, "No destination file name has been set."},
    {SFX_E_WRITE_FAILED, "The destination file could not be written."},
    {SFX_E_DEST_NOT_WRITABLE, "The destination cannot be written: it is not a file that can be created or replaced."},
    {SFX_E_OUTPUT_TOO_LARGE, "The output is too large for the destination file format."},
    {SFX_E_DEST_IS_PIPE, "The destination is a pipe, which cannot hold a WAV file's header."},
    {SFX_E_DEST_UNSAFE_LINK,
     "The destination is a symbolic link that another user made in a shared folder; it is not followed."},

    {E_NOTIMPL, "Not implemented."},
    {E_NOINTERFACE, "No such interface supported."},
    {E_POINTER, "Invalid pointer."},
    {E_ABORT, "Operation aborted."},
    {E_FAIL, "Unspecified error."},
    {E_UNEXPECTED, "Catastrophic failure."},
    {E_ACCESSDENIED, "Access is denied."},
    {E_OUTOFMEMORY, "Not enough memory resources are available to complete this operation."},
    {E_INVALIDARG, "The parameter is incorrect."},
    {CLASS_E_NOAGGREGATION, "Class does not support aggregation (or class object is remote)."},
    {REGDB_E_CLASSNOTREG, "Class not registered."},
    {CO_E_NOTINITIALIZED, "CoInitialize has not been called."},
    {DISP_E_TYPEMISMATCH, "Type mismatch."},
    {STG_E_INVALIDFUNCTION, "Unable to perform requested operation."},
    {STG_E_MEDIUMFULL, "There is insufficient disk space to complete operation."},
    {STG_E_WRITEFAULT, "A disk error occurred during a write operation."},
    {STG_E_READFAULT, "A disk error occurred during a read operation."},

    {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), "The system cannot find the file specified."},
    {HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), "The system cannot find the path specified."},
    {HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE), "The handle is invalid."},
    {HRESULT_FROM_WIN32(ERROR_NOT_READY), "The device is not ready."},
    {HRESULT_FROM_WIN32(ERROR_WRITE_FAULT), "The system cannot write to the specified device."},
    {HRESULT_FROM_WIN32(ERROR_READ_FAULT), "The system cannot read from the specified device."},
    {HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION),
     "The process cannot access the file because it is being used by another process."},
    {HRESULT_FROM_WIN32(ERROR_HANDLE_DISK_FULL), "The disk is full."},
    {HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED), "The request is not supported."},
    {HRESULT_FROM_WIN32(ERROR_FILE_EXISTS), "The file exists."},
    {HRESULT_FROM_WIN32(ERROR_DISK_FULL), "There is not enough space on the disk."},
    {HRESULT_FROM_WIN32(ERROR_BROKEN_PIPE), "The pipe has been ended."},
    {HRESULT_FROM_WIN32(ERROR_INVALID_NAME), "The filename, directory name, or volume label syntax is incorrect."},
    {HRESULT_FROM_WIN32(ERROR_DIR_NOT_EMPTY), "The directory is not empty."},
    {HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME), "The specified path is invalid."},
    {HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE), "The filename or extension is too long."},
    {HRESULT_FROM_WIN32(ERROR_BAD_FILE_TYPE), "The file type being saved or retrieved has been blocked."},
    {HRESULT_FROM_WIN32(ERROR_DIRECTORY), "The directory name is invalid."},
    {HRESULT_FROM_WIN32(ERROR_IO_DEVICE), "The request could not be performed because of an I/O device error."},
    {HRESULT_FROM_WIN32(ERROR_TOO_MANY_LINKS),
     "An attempt was made to create more links on a file than the file system supports."},
    {HRESULT_FROM_WIN32(ERROR_CANT_RESOLVE_FILENAME), "The name of the file cannot be resolved by the system."},
};
// The table lists this value once, under its E_ name. The assertion proves that a Win32 error 5
// turned into an HRESULT (0x80070005) finds that same entry; if the two differed, it would miss
// the table and get the numbered "System error" text.
static_assert(E_ACCESSDENIED == HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
// The same check for Win32 error 87, which becomes 0x80070057 and must find the E_INVALIDARG
// entry.
static_assert(E_INVALIDARG == HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER));

// Pairs a WAVE format tag with a readable name. The lookup function further down has the same name
// and hides this type from there on, so later code that needs the type must write "struct TagName"
// or use auto.
struct TagName {
  WORD tag;
  // A phrase without a full stop, because it is placed inside a sentence, as in "(format tag
  // 0x0055, MPEG Layer-3)".
  const char* name;
};
// Searched from tag to name only, so two tags may share a name, as 0x0010 and 0x0017 do, but each
// tag should appear once. A tag that is absent here still gets a message, with "an unknown format"
// in place of the name.
constexpr TagName kTagNames[] = {
    {WAVE_FORMAT_PCM, "PCM"},
    {WAVE_FORMAT_ADPCM, "Microsoft ADPCM"},
    {WAVE_FORMAT_IEEE_FLOAT, "IEEE float"},
    {WAVE_FORMAT_ALAW, "A-law"},
    {WAVE_FORMAT_MULAW, "mu-law"},
    {WAVE_FORMAT_IMA_ADPCM, "IMA ADPCM"},
    {0x000A, "Windows Media Audio Voice"},
    {0x0010, "OKI ADPCM"},
    {0x0014, "G.723 ADPCM"},
    {0x0017, "OKI ADPCM"},
    {0x0020, "Yamaha ADPCM"},
    {0x0022, "DSP Group TrueSpeech"},
    {WAVE_FORMAT_GSM610, "GSM 6.10"},
    {0x0032, "MSN Audio (GSM 6.10)"},
    {0x0040, "G.721 ADPCM"},
    {WAVE_FORMAT_MSG723, "G.723"},
    {0x0045, "G.726 ADPCM"},
    {WAVE_FORMAT_MPEG, "MPEG audio"},
    {WAVE_FORMAT_MPEGLAYER3, "MPEG Layer-3"},
    {0x0061, "Duck DK4 IMA ADPCM"},
    {0x0062, "Duck DK3 IMA ADPCM"},
    {0x0064, "G.726 ADPCM (APICOM)"},
    {0x0065, "G.722 ADPCM (APICOM)"},
    {0x0069, "Voxware IMA ADPCM"},
    {WAVE_FORMAT_MPEG_ADTS_AAC, "AAC (ADTS)"},
    {WAVE_FORMAT_WMAUDIO1, "Windows Media Audio"},
    {WAVE_FORMAT_WMAUDIO2, "Windows Media Audio 2"},
    {0x0162, "Windows Media Audio 9 Professional"},
    {0x0163, "Windows Media Audio 9 Lossless"},
    {0x028F, "G.722 ADPCM"},
    {0x1600, "AAC (ADTS)"},
    {0x1602, "AAC (LATM)"},
    {WAVE_FORMAT_DOLBY_AC3, "Dolby AC-3"},
    {0x2001, "DTS"},
    {0xF1AC, "FLAC"},
    {WAVE_FORMAT_EXTENSIBLE, "extensible"},
};

// Looks a tag up by linear scan and returns a pointer to the table's literal, which the caller
// must not free.
const char* TagName(WORD tag) {
  for (const auto& t : kTagNames)
    if (t.tag == tag) return t.name;
  // Null means the tag is not listed. Callers have to replace it before formatting, since passing
  // null for %s is undefined.
  return nullptr;
}

// Copies text into buffer, cut to maxLen - 1 characters and zero-terminated.
DWORD CopyOut(const char* text, char* buffer, DWORD maxLen) {
  // With maxLen at 0, the maxLen - 1 below would wrap to the largest DWORD and the whole text
  // would be written to a buffer with no room. Nothing is written here, not even the terminator,
  // and the 0 returned does not tell the caller what size is needed.
  if (buffer == nullptr || maxLen == 0) return 0;
  const std::size_t len = std::strlen(text);
  // One place is kept for the terminator. "Type mismatch." has 14 characters: with maxLen 10, n is
  // 9 and the buffer gets "Type mism"; with maxLen 15 or more, all 14 fit. A maxLen of 1 gives an
  // empty string.
  const std::size_t n = len < maxLen - 1 ? len : maxLen - 1;
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
  // The count of characters written, not the full length of the text. A result of maxLen - 1 can
  // therefore mean either an exact fit or a cut text.
  return static_cast<DWORD>(n);
}

}  // namespace

// Tries the fixed texts first, then the facilities whose low 16 bits carry a value to print, then
// any other Win32 failure, and last a generic line. Every path ends in CopyOut, so the limits on
// buffer and maxLen are the same for fixed and composed texts.
DWORD AMGetErrorTextA(HRESULT hr, char* buffer, DWORD maxLen) {
  // This has to come before the facility tests: a listed code such as ERROR_FILE_NOT_FOUND also
  // has FACILITY_WIN32 and would otherwise be reported only by number.
  for (const auto& e : kTexts)
    if (e.hr == hr) return CopyOut(e.text, buffer, maxLen);

  // The longest sentence composed below, with the longest name in kTagNames, comes to about 130
  // characters. A longer name or wording would be cut by snprintf at 255, still terminated.
  char text[256];
  // Splits the code into its parts. SfxUnsupportedTag(0x0055) is 0x80A60055: the facility is 0x0A6
  // and the low 16 bits are 0x0055.
  const unsigned facility = HRESULT_FACILITY(hr);
  // Holds a format tag in the first three branches, but a sample rate in Hz or a channel count in
  // the two after them.
  const WORD tag = static_cast<WORD>(HRESULT_CODE(hr));
  // The facility number alone is not enough. The functions in errors.h set the severity bit, so a
  // success code with the same facility, such as 0x00A60055, carries no tag and falls through to
  // the generic text.
  if (FAILED(hr) && facility == FACILITY_SONAFEX_TAG) {
    std::snprintf(text, sizeof text, "The WAV file has an unsupported format tag 0x%04X.", static_cast<unsigned>(tag));
  } else if (FAILED(hr) && facility == FACILITY_SONAFEX_COMPRESSED) {
    // For example, 0x80A70055 gives "The source is compressed (format tag 0x0055, MPEG Layer-3)
    // and no filter in the graph decodes it."
    const char* name = TagName(tag);
    std::snprintf(text, sizeof text,
                  "The source is compressed (format tag 0x%04X, %s) and no filter in the graph decodes it.",
                  static_cast<unsigned>(tag), name ? name : "an unknown format");
  } else if (FAILED(hr) && facility == FACILITY_SONAFEX_UNDECODABLE) {
    // Carries the same kind of tag as the branch above, but under facility 0x0A8, for a source
    // that a decoder accepted and then could not decode. Streams without a WAVE tag use
    // SFX_E_UNDECODABLE_STREAM, which has a fixed text in kTexts.
    const char* name = TagName(tag);
    std::snprintf(text, sizeof text,
                  "The source's audio (format tag 0x%04X, %s) is damaged or in a form that its decoder cannot read.",
                  static_cast<unsigned>(tag), name ? name : "an unknown format");
  } else if (FAILED(hr) && facility == FACILITY_SONAFEX_LOW_RATE) {
    // The low 16 bits are the rate itself: 500 Hz is 0x01F4, so the code is 0x80A901F4 and the
    // text names 500 Hz and 1000 Hz. The limit is printed from its constant, so the message
    // follows a change to it.
    std::snprintf(text, sizeof text,
                  "The source declares a sample rate of %u Hz; the lowest that can be converted is %u Hz.",
                  static_cast<unsigned>(tag), static_cast<unsigned>(kMinWaveSampleRate));
  } else if (FAILED(hr) && facility == FACILITY_SONAFEX_CHANNELS) {
    // A source with 64 channels arrives as 0x80AA0040 and reads "The source has 64 channels; at
    // most 63 can be mixed down." The limit is an int, hence %d beside the %u of the count.
    std::snprintf(text, sizeof text, "The source has %u channels; at most %d can be mixed down.",
                  static_cast<unsigned>(tag), kMaxMixChannels);
  } else if (FAILED(hr) && facility == FACILITY_WIN32) {
    // Reached only by Win32 failures without an entry in kTexts. Error 1460, for example, gives
    // "System error 1460 (0x800705B4).", with the decimal number for looking it up and the full
    // code beside it.
    std::snprintf(text, sizeof text, "System error %u (0x%08X).", static_cast<unsigned>(HRESULT_CODE(hr)),
                  static_cast<unsigned>(hr));
  } else {
    // Also takes success codes that are not in the table, and codes of facility 0x0A5 without an
    // entry. A new SFX_E_ constant therefore needs its own line in kTexts: SfxError(0x46) without
    // one would read "Unknown error 0x80A50046."
    std::snprintf(text, sizeof text, "Unknown error 0x%08X.", static_cast<unsigned>(hr));
  }
  return CopyOut(text, buffer, maxLen);
}
