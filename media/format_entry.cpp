#include "media/format_entry.h"

#include <cstring>

#include "com/combase.h"

CFormatEntry::CFormatEntry() : m_pmt(nullptr) {}

CFormatEntry::~CFormatEntry() {
  if (m_pmt == nullptr) return;
  // The media type came from GetStreamCaps: format block, then pUnk, then the record itself.
  if (m_pmt->cbFormat != 0) {
    CoTaskMemFree(m_pmt->pbFormat);
    m_pmt->cbFormat = 0;
    m_pmt->pbFormat = nullptr;
  }
  if (m_pmt->pUnk != nullptr) {
    m_pmt->pUnk->Release();
    m_pmt->pUnk = nullptr;
  }
  CoTaskMemFree(m_pmt);
  m_pmt = nullptr;
}

bool CFormatEntry::GetWaveFormat(WAVEFORMATEX* pwfx) const {
  // A block shorter than a WAVEFORMATEX is never read, whatever its format type says.
  if (m_pmt == nullptr || m_pmt->pbFormat == nullptr || m_pmt->cbFormat < sizeof(WAVEFORMATEX)) return false;
  std::memcpy(pwfx, m_pmt->pbFormat, sizeof(WAVEFORMATEX));  // the block need not be aligned
  return true;
}

WORD CFormatEntry::GetChannels() const {
  WAVEFORMATEX wfx;
  return GetWaveFormat(&wfx) ? wfx.nChannels : WORD(0xFFFF);
}

DWORD CFormatEntry::GetSamplesPerSec() const {
  WAVEFORMATEX wfx;
  return GetWaveFormat(&wfx) ? wfx.nSamplesPerSec : DWORD(0xFFFFFFFF);
}

DWORD CFormatEntry::GetAvgBytesPerSec() const {
  WAVEFORMATEX wfx;
  return GetWaveFormat(&wfx) ? wfx.nAvgBytesPerSec : DWORD(0xFFFFFFFF);
}
