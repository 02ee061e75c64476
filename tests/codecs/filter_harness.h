// A small harness that drives one codec filter in isolation: a source pin that pushes PCM
// samples from the test thread, and a sink pin that keeps what arrives.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <vector>

#include "dshow/dshow.h"

namespace harness {

inline constexpr CLSID kSourceClsid = GuidFromText("0a1b2c3d-0000-4000-8000-00000000c0de");
inline constexpr CLSID kSinkClsid = GuidFromText("0a1b2c3d-0000-4000-8000-00000000c0df");

// One output pin that connects with whatever type it is told and delivers on demand.
class CPushSource final : public CBaseFilter {
 public:
  class Pin final : public CBaseOutputPin {
   public:
    explicit Pin(CPushSource* f) : CBaseOutputPin(f, u"Out") {}
    HRESULT CheckMediaType(const AM_MEDIA_TYPE*) override { return S_OK; }
  };

  CPushSource() : CBaseFilter(kSourceClsid), pin_(this) {}
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &pin_ : nullptr; }
  Pin& Out() { return pin_; }

  // Pushes bytes as one sample; the downstream result comes back.
  HRESULT Push(const BYTE* data, std::size_t size) {
    ComPtr<IMediaSample> s;
    HRESULT hr = pin_.GetDeliveryBuffer(static_cast<LONG>(size), &s);
    if (FAILED(hr)) return hr;
    BYTE* p = nullptr;
    s->GetPointer(&p);
    std::copy(data, data + size, p);
    s->SetActualDataLength(static_cast<LONG>(size));
    return pin_.Deliver(s.Get());
  }

 private:
  Pin pin_;
};

// One input pin that keeps the bytes and media times it receives.
class CCollectSink final : public CBaseFilter {
 public:
  class Pin final : public CBaseInputPin {
   public:
    explicit Pin(CCollectSink* f) : CBaseInputPin(f, u"In"), owner_(f) {}
    HRESULT CheckMediaType(const AM_MEDIA_TYPE* pmt) override {
      return !owner_->accept || owner_->accept(*pmt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* s) override {
      const HRESULT hr = CheckStreaming();
      if (FAILED(hr)) return hr;
      BYTE* p = nullptr;
      s->GetPointer(&p);
      std::lock_guard lock(owner_->lock);
      owner_->bytes.insert(owner_->bytes.end(), p, p + s->GetActualDataLength());
      LONGLONG a = -1, b = -1;
      if (SUCCEEDED(s->GetMediaTime(&a, &b))) owner_->mediaTimes.push_back({a, b});
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME, REFERENCE_TIME tStop, double) override {
      std::lock_guard lock(owner_->lock);
      owner_->segmentStop = tStop;
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EndOfStream() override {
      const HRESULT hr = CheckStreaming();
      if (FAILED(hr)) return hr;
      std::lock_guard lock(owner_->lock);
      ++owner_->endOfStreams;
      return S_OK;
    }

   private:
    CCollectSink* owner_;
  };

  CCollectSink() : CBaseFilter(kSinkClsid), pin_(this) {}
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &pin_ : nullptr; }
  Pin& In() { return pin_; }

  std::function<bool(const AM_MEDIA_TYPE&)> accept;  // null: everything
  std::mutex lock;
  std::vector<BYTE> bytes;
  std::vector<std::pair<LONGLONG, LONGLONG>> mediaTimes;
  int endOfStreams = 0;
  REFERENCE_TIME segmentStop = -1;  // the last segment's stop time; -1 before any

 private:
  Pin pin_;
};

// The filter's pin in a direction (a new reference), or null.
inline ComPtr<IPin> FindPin(IBaseFilter* filter, PIN_DIRECTION want) {
  ComPtr<IEnumPins> pins;
  if (FAILED(filter->EnumPins(pins.GetAddressOf()))) return nullptr;
  for (;;) {
    ComPtr<IPin> pin;
    if (pins->Next(1, pin.GetAddressOf(), nullptr) != S_OK) return nullptr;
    PIN_DIRECTION dir;
    if (SUCCEEDED(pin->QueryDirection(&dir)) && dir == want) return pin;
  }
}

// Breaks a connection on both sides, so that neither pin keeps the other's filter alive.
inline void Unplug(IPin* a, IPin* b) {
  if (a) a->Disconnect();
  if (b) b->Disconnect();
}

// A PCM media type with a plain WAVEFORMATEX (or EXTENSIBLE, with the mask).
inline CMediaType PcmType(int channels, int rate, int bits, bool isFloat = false, bool extensible = false,
                          DWORD mask = 0) {
  std::vector<BYTE> b;
  const auto put = [&](std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(BYTE(v >> (8 * i)));
  };
  const int align = channels * bits / 8;
  put(extensible ? WAVE_FORMAT_EXTENSIBLE : (isFloat ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM), 2);
  put(channels, 2);
  put(rate, 4);
  put(std::uint64_t(rate) * align, 4);
  put(align, 2);
  put(bits, 2);
  put(extensible ? 22 : 0, 2);
  if (extensible) {
    put(bits, 2);
    put(mask, 4);
    const GUID sub = isFloat ? MEDIASUBTYPE_IEEE_FLOAT : MEDIASUBTYPE_PCM;
    put(sub.Data1, 4);
    put(sub.Data2, 2);
    put(sub.Data3, 2);
    for (BYTE x : sub.Data4) b.push_back(x);
  }
  CMediaType mt;
  mt.majortype = MEDIATYPE_Audio;
  mt.subtype = isFloat ? MEDIASUBTYPE_IEEE_FLOAT : MEDIASUBTYPE_PCM;
  mt.formattype = FORMAT_WaveFormatEx;
  mt.bFixedSizeSamples = TRUE;
  mt.lSampleSize = static_cast<ULONG>(align);
  EXPECT_EQ(mt.SetFormat(b.data(), static_cast<ULONG>(b.size())), S_OK);
  return mt;
}

}  // namespace harness
