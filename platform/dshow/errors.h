// The media framework's result codes and their texts.
//
// Every code the layer returns has an English text in AMGetErrorTextA, so that a failed render
// or run tells the user why.
#pragma once

#include "com/hresult.h"

constexpr HRESULT VFW_S_NO_MORE_ITEMS = 0x00040103;
constexpr HRESULT VFW_S_PARTIAL_RENDER = 0x00040242;

constexpr HRESULT VFW_E_INVALIDMEDIATYPE = static_cast<HRESULT>(0x80040200);
constexpr HRESULT VFW_E_INVALIDSUBTYPE = static_cast<HRESULT>(0x80040201);
constexpr HRESULT VFW_E_NEED_OWNER = static_cast<HRESULT>(0x80040202);
constexpr HRESULT VFW_E_ENUM_OUT_OF_SYNC = static_cast<HRESULT>(0x80040203);
constexpr HRESULT VFW_E_ALREADY_CONNECTED = static_cast<HRESULT>(0x80040204);
constexpr HRESULT VFW_E_FILTER_ACTIVE = static_cast<HRESULT>(0x80040205);
constexpr HRESULT VFW_E_NO_TYPES = static_cast<HRESULT>(0x80040206);
constexpr HRESULT VFW_E_NO_ACCEPTABLE_TYPES = static_cast<HRESULT>(0x80040207);
constexpr HRESULT VFW_E_INVALID_DIRECTION = static_cast<HRESULT>(0x80040208);
constexpr HRESULT VFW_E_NOT_CONNECTED = static_cast<HRESULT>(0x80040209);
constexpr HRESULT VFW_E_NO_ALLOCATOR = static_cast<HRESULT>(0x8004020A);
constexpr HRESULT VFW_E_RUNTIME_ERROR = static_cast<HRESULT>(0x8004020B);
constexpr HRESULT VFW_E_BUFFER_OVERFLOW = static_cast<HRESULT>(0x8004020D);
constexpr HRESULT VFW_E_NOT_FOUND = static_cast<HRESULT>(0x80040216);
constexpr HRESULT VFW_E_CANNOT_CONNECT = static_cast<HRESULT>(0x80040217);
constexpr HRESULT VFW_E_CANNOT_RENDER = static_cast<HRESULT>(0x80040218);
constexpr HRESULT VFW_E_NOT_STOPPED = static_cast<HRESULT>(0x80040224);
constexpr HRESULT VFW_E_WRONG_STATE = static_cast<HRESULT>(0x80040227);
constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = static_cast<HRESULT>(0x8004022A);
constexpr HRESULT VFW_E_NO_TRANSPORT = static_cast<HRESULT>(0x8004022B);
constexpr HRESULT VFW_E_INVALID_FILE_FORMAT = static_cast<HRESULT>(0x8004022F);
constexpr HRESULT VFW_E_UNKNOWN_FILE_TYPE = static_cast<HRESULT>(0x80040240);
constexpr HRESULT VFW_E_NOT_IN_GRAPH = static_cast<HRESULT>(0x8004025F);
constexpr HRESULT VFW_E_SAMPLE_TIME_NOT_SET = static_cast<HRESULT>(0x80040249);
constexpr HRESULT VFW_E_MEDIA_TIME_NOT_SET = static_cast<HRESULT>(0x80040251);

// The layer's own codes, facility 0x0A5. Texts in error_text.cpp.
constexpr unsigned FACILITY_SONAFEX = 0x0A5;
constexpr HRESULT SfxError(unsigned code) { return MAKE_HRESULT(1, FACILITY_SONAFEX, code); }

// Source file and WAVE parser.
constexpr HRESULT SFX_E_SOURCE_NOT_REGULAR = SfxError(0x01);  // a FIFO, a device, a socket
constexpr HRESULT SFX_E_SOURCE_IS_DIRECTORY = SfxError(0x02);
constexpr HRESULT SFX_E_SOURCE_READ = SfxError(0x03);           // an I/O error while reading
constexpr HRESULT SFX_E_SOURCE_DANGLING_LINK = SfxError(0x04);  // a symbolic link to nothing
constexpr HRESULT SFX_E_SOURCE_EMPTY = SfxError(0x05);          // a file of no bytes
constexpr HRESULT SFX_E_NOT_WAVE = SfxError(0x10);              // "not a WAV file"
constexpr HRESULT SFX_E_NO_FMT_CHUNK = SfxError(0x11);          // "no 'fmt ' chunk"
constexpr HRESULT SFX_E_NO_DATA_CHUNK = SfxError(0x12);         // "no 'data' chunk"
constexpr HRESULT SFX_E_FMT_TOO_SHORT = SfxError(0x13);
constexpr HRESULT SFX_E_BAD_EXTENSIBLE = SfxError(0x14);  // extension missing or cut short
constexpr HRESULT SFX_E_UNSUPPORTED_SUBFORMAT = SfxError(0x15);
constexpr HRESULT SFX_E_BAD_CHANNELS = SfxError(0x16);
constexpr HRESULT SFX_E_BAD_SAMPLE_RATE = SfxError(0x17);
constexpr HRESULT SFX_E_BAD_BITS = SfxError(0x18);
constexpr HRESULT SFX_E_BAD_BLOCK_ALIGN = SfxError(0x19);
constexpr HRESULT SFX_E_NO_DS64 = SfxError(0x1A);  // RF64/BW64 without a valid 'ds64'
constexpr HRESULT SFX_E_TOO_MANY_CHUNKS = SfxError(0x1B);
constexpr HRESULT SFX_E_BIG_ENDIAN = SfxError(0x1C);  // RIFX
constexpr HRESULT SFX_E_BAD_CHUNK = SfxError(0x1D);   // a chunk header that cannot be walked
// The demultiplexer (sources that are not WAV files).
constexpr HRESULT SFX_E_UNKNOWN_FORMAT = SfxError(0x20);  // no audio format identified
constexpr HRESULT SFX_E_SOURCE_IS_IMAGE = SfxError(0x21);
constexpr HRESULT SFX_E_NO_AUDIO_STREAM = SfxError(0x22);   // a container without audio
constexpr HRESULT SFX_E_DEMUX_DAMAGED = SfxError(0x23);     // identified, but its header unreadable
constexpr HRESULT SFX_E_DEMUX_TIMEOUT = SfxError(0x24);     // opening took longer than allowed
constexpr HRESULT SFX_E_NO_AUDIO_DECODER = SfxError(0x25);  // nothing downstream takes the stream
// Codecs.
constexpr HRESULT SFX_E_ENCODER_FAILED = SfxError(0x30);
constexpr HRESULT SFX_E_ENCODER_OPEN = SfxError(0x31);        // the encoder refused the settings
constexpr HRESULT SFX_E_ENCODER_MISSING = SfxError(0x32);     // not in this libavcodec
constexpr HRESULT SFX_E_FORMAT_NOT_OFFERED = SfxError(0x33);  // SetFormat with a foreign type
constexpr HRESULT SFX_E_RESAMPLER_FAILED = SfxError(0x34);
constexpr HRESULT SFX_E_INPUT_NOT_PCM = SfxError(0x35);
// A source stream without a WAVE format tag (from another file type) that cannot be decoded.
constexpr HRESULT SFX_E_UNDECODABLE_STREAM = SfxError(0x36);
// A source that states a length and yields no audio at all (its frames damaged, or no frame
// found in what follows its header).
constexpr HRESULT SFX_E_NO_AUDIO_DECODED = SfxError(0x37);
// Writers.
constexpr HRESULT SFX_E_NO_FILE_NAME = SfxError(0x40);  // File Writer run without SetFileName
constexpr HRESULT SFX_E_WRITE_FAILED = SfxError(0x41);
constexpr HRESULT SFX_E_DEST_NOT_WRITABLE = SfxError(0x42);  // a destination that cannot take a file
constexpr HRESULT SFX_E_OUTPUT_TOO_LARGE = SfxError(0x43);   // past even RF64's sizes
constexpr HRESULT SFX_E_DEST_IS_PIPE = SfxError(0x44);       // a FIFO or a socket: no seeking back
// A symbolic link in a sticky world-writable folder, owned by neither the user nor the folder's
// owner: not followed (the kernel's protected_symlinks rule).
constexpr HRESULT SFX_E_DEST_UNSAFE_LINK = SfxError(0x45);

// "unsupported format tag 0x....": the tag is in the code (facility 0x0A6).
constexpr unsigned FACILITY_SONAFEX_TAG = 0x0A6;
constexpr HRESULT SfxUnsupportedTag(WORD tag) { return MAKE_HRESULT(1, FACILITY_SONAFEX_TAG, tag); }
// A compressed source that no filter in the graph decodes; the tag is in the code (0x0A7).
constexpr unsigned FACILITY_SONAFEX_COMPRESSED = 0x0A7;
constexpr HRESULT SfxCompressedSource(WORD tag) { return MAKE_HRESULT(1, FACILITY_SONAFEX_COMPRESSED, tag); }
// A compressed source that a decoder took but could not decode at all (damaged beyond
// concealment, or settings its decoder refuses once streaming); the tag is in the code (0x0A8).
constexpr unsigned FACILITY_SONAFEX_UNDECODABLE = 0x0A8;
constexpr HRESULT SfxUndecodableSource(WORD tag) { return MAKE_HRESULT(1, FACILITY_SONAFEX_UNDECODABLE, tag); }
// A sample rate below the lowest the program converts; the rate is in the code (0x0A9). No
// audio source runs below 1000 Hz (telephony's 8000 Hz is the lowest in use); below it the
// resampler's ratio to an encoder's rate reaches thousands, and a tiny file hours of output.
constexpr DWORD kMinWaveSampleRate = 1000;
constexpr unsigned FACILITY_SONAFEX_LOW_RATE = 0x0A9;
constexpr HRESULT SfxLowSampleRate(WORD rate) { return MAKE_HRESULT(1, FACILITY_SONAFEX_LOW_RATE, rate); }
// A source with more channels than can be mixed down; the count is in the code (0x0AA).
constexpr unsigned FACILITY_SONAFEX_CHANNELS = 0x0AA;
constexpr HRESULT SfxTooManyChannels(WORD channels) { return MAKE_HRESULT(1, FACILITY_SONAFEX_CHANNELS, channels); }
// The most channels the converter mixes down to an encoder's layout: every channel needs a
// speaker position of its own, and there are 63 of them.
constexpr int kMaxMixChannels = 63;

// Writes the text for hr into buffer (at most maxLen characters with the zero) and returns the
// number of characters written without the zero; an unknown code gets a generic text with the
// code in hex.
DWORD AMGetErrorTextA(HRESULT hr, char* buffer, DWORD maxLen);
