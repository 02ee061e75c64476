#include "media/codec_entry.h"

#include "dshow/strmif.h"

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

  IEnumPins* pEnum = nullptr;
  hr = pFilter->EnumPins(&pEnum);
  if (FAILED(hr) || pEnum == nullptr) {
    pFilter->Release();
    return;
  }

  // One caps record for every call; its contents are never read.
  AUDIO_STREAM_CONFIG_CAPS caps{};
  IPin* pPin = nullptr;
  while (pEnum->Next(1, &pPin, nullptr) == S_OK) {
    PIN_DIRECTION dir = PINDIR_INPUT;
    pPin->QueryDirection(&dir);
    if (dir != PINDIR_OUTPUT) {
      pPin->Release();
      pPin = nullptr;
      continue;
    }
    IAMStreamConfig* pConfig = nullptr;
    hr = pPin->QueryInterface(IID_IAMStreamConfig, reinterpret_cast<void**>(&pConfig));
    if (FAILED(hr) || pConfig == nullptr) {
      pPin->Release();
      pPin = nullptr;
      continue;
    }
    int count = 0;
    int size = 0;
    pConfig->GetNumberOfCapabilities(&count, &size);
    for (int index = 0; index < count; ++index) {
      AM_MEDIA_TYPE* pmt = nullptr;
      hr = pConfig->GetStreamCaps(index, &pmt, reinterpret_cast<BYTE*>(&caps));
      if (FAILED(hr)) continue;
      CFormatEntry* pFormat = new CFormatEntry;
      pFormat->m_pmt = pmt;  // the entry owns it from here on
      Add(pFormat);
    }
    pConfig->Release();
    pPin->Release();
    pPin = nullptr;
  }
  pEnum->Release();
  pFilter->Release();
}
