// CEnumInterfaces<Enum, Item>: an IEnumXxx over a snapshot of interface pointers (the graph's
// filters, a category's monikers), taken when the enumerator is made. Clones share the snapshot.
//
//   hr = CEnumInterfaces<IEnumFilters, IBaseFilter>::Create(std::move(filters), ppEnum);
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "com/comobject.h"

template <class Enum, class Item>
class CEnumInterfaces final : public ComObject<CEnumInterfaces<Enum, Item>, Enum> {
 public:
  using Snapshot = std::vector<ComPtr<Item>>;

  // *ppEnum is a new reference owned by the caller.
  static HRESULT Create(Snapshot items, Enum** ppEnum) {
    if (ppEnum == nullptr) return E_POINTER;
    *ppEnum = nullptr;
    try {
      auto shared = std::make_shared<const Snapshot>(std::move(items));
      return CreateComInstance<CEnumInterfaces>(Enum::kIid, reinterpret_cast<void**>(ppEnum), std::move(shared),
                                                std::size_t{0});
    } catch (...) {
      return E_OUTOFMEMORY;
    }
  }

  CEnumInterfaces(std::shared_ptr<const Snapshot> items, std::size_t position)
      : items_(std::move(items)), position_(position) {}

  // Each item handed out is a counted reference owned by the caller.
  HRESULT STDMETHODCALLTYPE Next(ULONG celt, Item** rgelt, ULONG* pceltFetched) override {
    if (rgelt == nullptr) return E_POINTER;
    if (pceltFetched == nullptr && celt != 1) return E_POINTER;
    std::lock_guard lock(lock_);
    ULONG n = 0;
    while (n < celt && position_ < items_->size()) (*items_)[position_++].CopyTo(&rgelt[n++]);
    if (pceltFetched) *pceltFetched = n;
    return n == celt ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG celt) override {
    std::lock_guard lock(lock_);
    if (celt > items_->size() - position_) {
      position_ = items_->size();
      return S_FALSE;
    }
    position_ += celt;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    std::lock_guard lock(lock_);
    position_ = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(Enum** ppEnum) override {
    if (ppEnum == nullptr) return E_POINTER;
    std::size_t pos;
    {
      std::lock_guard lock(lock_);
      pos = position_;
    }
    return CreateComInstance<CEnumInterfaces>(Enum::kIid, reinterpret_cast<void**>(ppEnum), items_, pos);
  }

 private:
  std::shared_ptr<const Snapshot> items_;
  std::mutex lock_;
  std::size_t position_;
};
