// The input pin of a splitter that pulls its stream from a source's IAsyncReader: it takes
// MEDIATYPE_Stream of one subtype (or of none, when the source did not type the file),
// connects only to a peer that offers IAsyncReader, and hands that reader to its filter:
//
//   Owner::OnReaderConnected(ComPtr<IAsyncReader>)   when the connection completes
//   Owner::OnReaderDisconnected()                    when it breaks
#pragma once

#include <string>
#include <utility>

#include "com/comptr.h"
#include "dshow/base_pin.h"
#include "dshow/errors.h"

template <class Owner>
class CPullInputPin final : public CBasePin {
 public:
  CPullInputPin(Owner* owner, std::u16string name, const GUID& subtype)
      : CBasePin(owner, PINDIR_INPUT, std::move(name)), owner_(owner), subtype_(subtype) {}

  HRESULT CheckConnect(IPin* pPin) override {
    const HRESULT hr = CBasePin::CheckConnect(pPin);
    if (FAILED(hr)) return hr;
    return ReaderOf(pPin) ? S_OK : VFW_E_NO_TRANSPORT;
  }

  HRESULT CheckMediaType(const AM_MEDIA_TYPE* pmt) override {
    if (pmt == nullptr) return E_POINTER;
    if (pmt->majortype != MEDIATYPE_Stream) return VFW_E_TYPE_NOT_ACCEPTED;
    if (pmt->subtype != subtype_ && pmt->subtype != MEDIASUBTYPE_NULL) return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
  }

  HRESULT CompleteConnect(IPin* pReceivePin) override {
    ComPtr<IAsyncReader> reader = ReaderOf(pReceivePin);
    if (!reader) return VFW_E_NO_TRANSPORT;
    return owner_->OnReaderConnected(std::move(reader));
  }

  void BreakConnect() override { owner_->OnReaderDisconnected(); }

 private:
  static ComPtr<IAsyncReader> ReaderOf(IPin* pin) {
    ComPtr<IAsyncReader> reader;
    if (FAILED(pin->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(reader.GetAddressOf())))) return {};
    return reader;
  }

  Owner* owner_;
  GUID subtype_;
};
