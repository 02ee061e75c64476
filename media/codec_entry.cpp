#include "media/codec_entry.h"

#include "dshow/strmif.h"
#include "media/pin_walk.h"

CCodecEntry::CCodecEntry() : m_pMoniker(nullptr) {}

CCodecEntry::~CCodecEntry() {
  for (int i = 0; i < GetSize(); ++i) {
    CFormatEntry* pFormat = GetAt(i);
    if (pFormat != nullptr) delete pFormat;
  }
  RemoveAll();
  if (m_pMoniker != nullptr) {
    m_pMoniker->Release();
    m_pMoniker = nullptr;
  }
  // m_strName goes with the members.
}

void CCodecEntry::EnumerateFormats() {
  if (m_pMoniker == nullptr) return;

  IBaseFilter* pFilter = nullptr;
  HRESULT hr = m_pMoniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&pFilter));
  if (FAILED(hr) || pFilter == nullptr) return;

  // One caps record for every call; its contents are never read.
  AUDIO_STREAM_CONFIG_CAPS caps{};
  // No pin enumerator: the walk finds no pin and the list stays empty.
  WalkPins(pFilter, PINDIR_OUTPUT, [&](IPin* pPin) {
    IAMStreamConfig* pConfig = nullptr;
    HRESULT hrPin = pPin->QueryInterface(IID_IAMStreamConfig, reinterpret_cast<void**>(&pConfig));
    if (FAILED(hrPin) || pConfig == nullptr) {
      pPin->Release();
      return false;
    }
    int count = 0;
    int size = 0;
    pConfig->GetNumberOfCapabilities(&count, &size);
    for (int index = 0; index < count; ++index) {
      AM_MEDIA_TYPE* pmt = nullptr;
      hrPin = pConfig->GetStreamCaps(index, &pmt, reinterpret_cast<BYTE*>(&caps));
      if (FAILED(hrPin)) continue;
      CFormatEntry* pFormat = new CFormatEntry;
      pFormat->m_pmt = pmt;  // the entry owns it from here on
      Add(pFormat);
    }
    pConfig->Release();
    pPin->Release();
    return false;  // every output pin has its turn
  });
  pFilter->Release();  // after the pin enumerator, which the walk has released
}
