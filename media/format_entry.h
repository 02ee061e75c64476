// CFormatEntry: one output format of one installed codec.
//
//   CFormatEntry* pFormat = pCodecEntry->GetAt(j);
//   WORD channels = pFormat->GetChannels();
//
// The entry owns its media type (m_pmt: the record, its format block and its pUnk reference)
// from the moment the pointer is stored in it, and frees all of it in its destructor.
#pragma once

#include "dshow/mediatypes.h"

class CFormatEntry {
 public:
  CFormatEntry();
  virtual ~CFormatEntry();
  CFormatEntry(const CFormatEntry&) = delete;
  CFormatEntry& operator=(const CFormatEntry&) = delete;

  // The format block's fields. Without a media type, or when its format block is missing or
  // shorter than a WAVEFORMATEX, they return all bits set (0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF).
  WORD GetChannels() const;
  DWORD GetSamplesPerSec() const;
  DWORD GetAvgBytesPerSec() const;

  // Copies the whole WAVEFORMATEX (without its extra bytes) into *pwfx; false, and *pwfx
  // untouched, when there is no complete one.
  bool GetWaveFormat(WAVEFORMATEX* pwfx) const;

  // Owned by the entry; readers borrow it.
  AM_MEDIA_TYPE* m_pmt;
};
