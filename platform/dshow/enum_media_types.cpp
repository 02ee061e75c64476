/*
 * Lists a fixed set of media types through IEnumMediaTypes. Create moves the types into a shared
 * read-only vector; Next hands out new records made from it, starting at position_, and Clone
 * gives a second enumerator the same vector with a position of its own. lock_ guards position_,
 * which never passes the vector's size.
 */
#include "dshow/enum_media_types.h"

HRESULT CEnumMediaTypes::Create(Snapshot types, IEnumMediaTypes** ppEnum) {
  if (ppEnum == nullptr) return E_POINTER;
  *ppEnum = nullptr;
  try {
    auto shared = std::make_shared<const Snapshot>(std::move(types));
    return CreateComInstance<CEnumMediaTypes>(IID_IEnumMediaTypes, reinterpret_cast<void**>(ppEnum),
                                              std::move(shared), std::size_t{0});
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

CEnumMediaTypes::CEnumMediaTypes(std::shared_ptr<const Snapshot> types, std::size_t position)
    : types_(std::move(types)), position_(position) {}

HRESULT CEnumMediaTypes::Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched) {
  if (ppMediaTypes == nullptr) return E_POINTER;
  // The count may be left out only for a request of one, where S_OK or S_FALSE already tells
  // whether a type came back.
  if (pcFetched == nullptr && cMediaTypes != 1) return E_POINTER;
  std::lock_guard lock(lock_);
  ULONG n = 0;
  while (n < cMediaTypes && position_ < types_->size()) {
    AM_MEDIA_TYPE* mt = CreateMediaType(&(*types_)[position_]);
    if (mt == nullptr) {
      for (ULONG i = 0; i < n; ++i) {
        DeleteMediaType(ppMediaTypes[i]);
        ppMediaTypes[i] = nullptr;
      }
      if (pcFetched) *pcFetched = 0;
      return E_OUTOFMEMORY;
    }
    ppMediaTypes[n++] = mt;
    ++position_;
  }
  if (pcFetched) *pcFetched = n;
  return n == cMediaTypes ? S_OK : S_FALSE;
}

HRESULT CEnumMediaTypes::Skip(ULONG cMediaTypes) {
  std::lock_guard lock(lock_);
  // Cannot wrap, since position_ is at most the size. With 5 types and position 3, Skip(4) finds 2
  // left, moves to 5 and returns S_FALSE.
  const std::size_t left = types_->size() - position_;
  if (cMediaTypes > left) {
    position_ = types_->size();
    return S_FALSE;
  }
  position_ += cMediaTypes;
  return S_OK;
}

HRESULT CEnumMediaTypes::Reset() {
  std::lock_guard lock(lock_);
  position_ = 0;
  return S_OK;
}

HRESULT CEnumMediaTypes::Clone(IEnumMediaTypes** ppEnum) {
  if (ppEnum == nullptr) return E_POINTER;
  std::size_t pos;
  {
    std::lock_guard lock(lock_);
    pos = position_;
  }
  return CreateComInstance<CEnumMediaTypes>(IID_IEnumMediaTypes, reinterpret_cast<void**>(ppEnum), types_, pos);
}
