// CEnumPins: IEnumPins over a snapshot of a filter's pins, taken when the enumerator is made.
//
//   ComPtr<IEnumPins> e;
//   hr = CEnumPins::Create(std::move(pins), e.GetAddressOf());
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "com/comobject.h"
#include "dshow/strmif.h"

class CEnumPins final : public ComObject<CEnumPins, IEnumPins> {
 public:
  using Snapshot = std::vector<ComPtr<IPin>>;
  // *ppEnum is a new reference owned by the caller.
  static HRESULT Create(Snapshot pins, IEnumPins** ppEnum);

  CEnumPins(std::shared_ptr<const Snapshot> pins, std::size_t position);

  HRESULT STDMETHODCALLTYPE Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) override;
  HRESULT STDMETHODCALLTYPE Skip(ULONG cPins) override;
  HRESULT STDMETHODCALLTYPE Reset() override;
  HRESULT STDMETHODCALLTYPE Clone(IEnumPins** ppEnum) override;

 private:
  std::shared_ptr<const Snapshot> pins_;  // shared with clones; never changes
  std::mutex lock_;
  std::size_t position_;
};
