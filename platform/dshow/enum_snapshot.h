// CEnumSnapshot<Enum, Copy>: an IEnumXxx over a snapshot of items taken when the enumerator is
// made (a graph's filters, a filter's pins, a category's monikers, a pin's media types). Clones
// share the snapshot, which never changes; each has its own position.
//
//   hr = CEnumPins::Create(std::move(pins), ppEnum);
//   hr = CEnumInterfaces<IEnumFilters, IBaseFilter>::Create(std::move(filters), ppEnum);
//
// The copy policy says what is stored and how an item is handed out and taken back:
//   using Stored = ...; using Out = ...;
//   static bool CopyOut(const Stored&, Out*);   // false when out of memory
//   static void Free(Out);                      // undoes one CopyOut
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "com/com_boundary.h"
#include "com/comobject.h"
#include "dshow/mediatypes.h"
#include "dshow/strmif.h"

template <class Enum, class Copy>
class CEnumSnapshot final : public ComObject<CEnumSnapshot<Enum, Copy>, Enum> {
 public:
  using Snapshot = std::vector<typename Copy::Stored>;
  using Out = typename Copy::Out;

  // *ppEnum is a new reference owned by the caller.
  [[nodiscard]] static HRESULT Create(Snapshot items, Enum** ppEnum) {
    if (ppEnum == nullptr) return E_POINTER;
    *ppEnum = nullptr;
    return ComBoundary([&] {
      auto shared = std::make_shared<const Snapshot>(std::move(items));
      return CreateComInstance<CEnumSnapshot>(Enum::kIid, reinterpret_cast<void**>(ppEnum), std::move(shared),
                                              std::size_t{0});
    });
  }

  CEnumSnapshot(std::shared_ptr<const Snapshot> items, std::size_t position)
      : items_(std::move(items)), position_(position) {}

  // Each item handed out is the caller's. When one cannot be copied, none is handed out and the
  // position stays.
  HRESULT STDMETHODCALLTYPE Next(ULONG celt, Out* rgelt, ULONG* pceltFetched) override {
    if (rgelt == nullptr) return E_POINTER;
    if (pceltFetched == nullptr && celt != 1) return E_POINTER;
    std::lock_guard lock(lock_);
    ULONG n = 0;
    for (; n < celt && position_ + n < items_->size(); ++n) {
      if (!Copy::CopyOut((*items_)[position_ + n], &rgelt[n])) {
        for (ULONG i = 0; i < n; ++i) {
          Copy::Free(rgelt[i]);
          rgelt[i] = nullptr;
        }
        if (pceltFetched) *pceltFetched = 0;
        return E_OUTOFMEMORY;
      }
    }
    position_ += n;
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
    return CreateComInstance<CEnumSnapshot>(Enum::kIid, reinterpret_cast<void**>(ppEnum), items_, pos);
  }

 private:
  std::shared_ptr<const Snapshot> items_;
  std::mutex lock_;
  std::size_t position_;
};

// Interface pointers: each one handed out is a counted reference.
template <class Item>
struct InterfaceCopy {
  using Stored = ComPtr<Item>;
  using Out = Item*;
  [[nodiscard]] static bool CopyOut(const Stored& item, Out* out) { return SUCCEEDED(item.CopyTo(out)); }
  static void Free(Out item) {
    if (item) item->Release();
  }
};

// Media types: each one handed out is a new task-memory record, freed with DeleteMediaType.
struct MediaTypeCopy {
  using Stored = CMediaType;
  using Out = AM_MEDIA_TYPE*;
  [[nodiscard]] static bool CopyOut(const Stored& item, Out* out) {
    *out = CreateMediaType(&item);
    return *out != nullptr;
  }
  static void Free(Out item) { DeleteMediaType(item); }
};

template <class Enum, class Item>
using CEnumInterfaces = CEnumSnapshot<Enum, InterfaceCopy<Item>>;
using CEnumPins = CEnumInterfaces<IEnumPins, IPin>;
using CEnumMediaTypes = CEnumSnapshot<IEnumMediaTypes, MediaTypeCopy>;
