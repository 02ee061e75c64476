// CEnumMediaTypes: IEnumMediaTypes over a snapshot of the types a pin proposes.
//
//   ComPtr<IEnumMediaTypes> e;
//   hr = CEnumMediaTypes::Create(std::move(types), e.GetAddressOf());
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "com/comobject.h"
#include "dshow/strmif.h"

class CEnumMediaTypes final : public ComObject<CEnumMediaTypes, IEnumMediaTypes> {
 public:
  using Snapshot = std::vector<CMediaType>;
  // *ppEnum is a new reference owned by the caller.
  static HRESULT Create(Snapshot types, IEnumMediaTypes** ppEnum);

  CEnumMediaTypes(std::shared_ptr<const Snapshot> types, std::size_t position);

  // Each type handed out is a new task-memory record; the caller frees it with DeleteMediaType.
  HRESULT STDMETHODCALLTYPE Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched) override;
  HRESULT STDMETHODCALLTYPE Skip(ULONG cMediaTypes) override;
  HRESULT STDMETHODCALLTYPE Reset() override;
  HRESULT STDMETHODCALLTYPE Clone(IEnumMediaTypes** ppEnum) override;

 private:
  std::shared_ptr<const Snapshot> types_;
  std::mutex lock_;
  std::size_t position_;
};
