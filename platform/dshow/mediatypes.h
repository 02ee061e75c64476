// Media types: AM_MEDIA_TYPE, the wave format blocks, the published GUIDs, and the helpers
// that copy and free media types with the task allocator.
#pragma once

#include <cstring>

#include "com/combase.h"
#include "com/unknwn.h"

struct AM_MEDIA_TYPE {
  GUID majortype;
  GUID subtype;
  BOOL bFixedSizeSamples;
  BOOL bTemporalCompression;
  ULONG lSampleSize;
  GUID formattype;
  IUnknown* pUnk;  // counted reference, or null
  ULONG cbFormat;  // size of the format block
  BYTE* pbFormat;  // task memory, or null when cbFormat is 0
};

#pragma pack(push, 1)
// 18 bytes, followed by cbSize extra bytes.
struct WAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
  WORD cbSize;
};
struct WAVEFORMATEXTENSIBLE {
  WAVEFORMATEX Format;
  union {
    WORD wValidBitsPerSample;
    WORD wSamplesPerBlock;
    WORD wReserved;
  } Samples;
  DWORD dwChannelMask;
  GUID SubFormat;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);
static_assert(sizeof(WAVEFORMATEXTENSIBLE) == 40);

constexpr WORD WAVE_FORMAT_PCM = 0x0001;
constexpr WORD WAVE_FORMAT_ADPCM = 0x0002;
constexpr WORD WAVE_FORMAT_IEEE_FLOAT = 0x0003;
constexpr WORD WAVE_FORMAT_ALAW = 0x0006;
constexpr WORD WAVE_FORMAT_MULAW = 0x0007;
constexpr WORD WAVE_FORMAT_IMA_ADPCM = 0x0011;
constexpr WORD WAVE_FORMAT_GSM610 = 0x0031;
constexpr WORD WAVE_FORMAT_MSG723 = 0x0042;
constexpr WORD WAVE_FORMAT_MPEG = 0x0050;
constexpr WORD WAVE_FORMAT_MPEGLAYER3 = 0x0055;
constexpr WORD WAVE_FORMAT_MPEG_ADTS_AAC = 0x00FF;  // the tag this program writes ADTS AAC under
constexpr WORD WAVE_FORMAT_WMAUDIO1 = 0x0160;
constexpr WORD WAVE_FORMAT_WMAUDIO2 = 0x0161;
constexpr WORD WAVE_FORMAT_DOLBY_AC3 = 0x2000;
constexpr WORD WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

inline constexpr GUID MEDIATYPE_Audio = GuidFromText("73647561-0000-0010-8000-00AA00389B71");
inline constexpr GUID MEDIATYPE_Stream = GuidFromText("e436eb83-524f-11ce-9f53-0020af0ba770");
inline constexpr GUID MEDIASUBTYPE_WAVE = GuidFromText("e436eb8b-524f-11ce-9f53-0020af0ba770");
inline constexpr GUID MEDIASUBTYPE_NULL = GUID_NULL;
// The file source's type for a file that does not start like a WAV file: a container of some
// other format, which the demultiplexer identifies from its bytes ("MEDIAFILE", our own).
inline constexpr GUID MEDIASUBTYPE_SfxMediaFile = GuidFromText("4D454449-4146-494C-4500-534F4E414645");
inline constexpr GUID MEDIASUBTYPE_PCM = GuidFromText("00000001-0000-0010-8000-00AA00389B71");
inline constexpr GUID MEDIASUBTYPE_IEEE_FLOAT = GuidFromText("00000003-0000-0010-8000-00AA00389B71");
inline constexpr GUID KSDATAFORMAT_SUBTYPE_PCM = MEDIASUBTYPE_PCM;
inline constexpr GUID KSDATAFORMAT_SUBTYPE_IEEE_FLOAT = MEDIASUBTYPE_IEEE_FLOAT;
inline constexpr GUID FORMAT_WaveFormatEx = GuidFromText("05589f81-c356-11ce-bf01-00aa0055595a");
inline constexpr GUID FORMAT_None = GuidFromText("0F6417D6-c318-11d0-a43f-00a0c9223196");

// The audio subtype for a format tag: the tag in the first field of
// 00000000-0000-0010-8000-00AA00389B71.
constexpr GUID MediaSubtypeFromTag(WORD tag) {
  GUID g = MEDIASUBTYPE_PCM;
  g.Data1 = tag;
  return g;
}

// Frees the format block (when cbFormat is non-zero) and releases pUnk; the record stays.
void FreeMediaType(AM_MEDIA_TYPE& mt);
// FreeMediaType, then frees the record itself with CoTaskMemFree.
void DeleteMediaType(AM_MEDIA_TYPE* pmt);
// Deep copy: a new format block in task memory and a new reference to pUnk.
[[nodiscard]] HRESULT CopyMediaType(AM_MEDIA_TYPE* dst, const AM_MEDIA_TYPE* src);
// A new record in task memory holding a deep copy; the caller frees it with DeleteMediaType.
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* src);

// The format block as a WAVEFORMATEX, or null when the type has no such block or it is shorter
// than 18 bytes (16 for a tag-1 PCMWAVEFORMAT, whose cbSize is then read as 0).
// The returned copy never reads past cbFormat.
[[nodiscard]] bool ReadWaveFormat(const AM_MEDIA_TYPE& mt, WAVEFORMATEX* out);

// An AM_MEDIA_TYPE that owns its format block: the layer's RAII media type.
class CMediaType : public AM_MEDIA_TYPE {
 public:
  CMediaType();
  CMediaType(const AM_MEDIA_TYPE& mt);  // deep copy
  CMediaType(const CMediaType& mt);
  CMediaType& operator=(const AM_MEDIA_TYPE& mt);
  CMediaType& operator=(const CMediaType& mt);
  ~CMediaType();

  void Clear();  // back to an empty type (GUID_NULL everywhere, no format block)
  bool IsEmpty() const { return majortype == GUID_NULL; }
  // Replaces the format block with a copy of the bytes.
  [[nodiscard]] HRESULT SetFormat(const void* data, ULONG size);
  // An audio type for a wave format block of 18 + cbSize bytes (bytes beyond 18 taken from fmt).
  static CMediaType ForWaveFormat(const WAVEFORMATEX* fmt, ULONG blockSize);

  // Same major type, subtype, format type and format block bytes.
  bool MatchesExactly(const AM_MEDIA_TYPE& other) const;
};
