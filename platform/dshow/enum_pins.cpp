/*
 * Walks a fixed list of pins for IEnumPins callers. Create moves the list into shared storage that
 * clones reuse; Next and Skip advance position_ under lock_, and Reset takes it back to 0. A clone
 * starts at the position its source had, then moves on its own.
 */
#include "dshow/enum_pins.h"

HRESULT CEnumPins::Create(Snapshot pins, IEnumPins** ppEnum) {
  if (ppEnum == nullptr) return E_POINTER;
  *ppEnum = nullptr;
  try {
    auto shared = std::make_shared<const Snapshot>(std::move(pins));
    return CreateComInstance<CEnumPins>(IID_IEnumPins, reinterpret_cast<void**>(ppEnum), std::move(shared),
                                        std::size_t{0});
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

CEnumPins::CEnumPins(std::shared_ptr<const Snapshot> pins, std::size_t position)
    : pins_(std::move(pins)), position_(position) {}

HRESULT CEnumPins::Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) {
  if (ppPins == nullptr) return E_POINTER;
  if (pcFetched == nullptr && cPins != 1) return E_POINTER;
  std::lock_guard lock(lock_);
  ULONG n = 0;
  while (n < cPins && position_ < pins_->size()) {
    (*pins_)[position_++].CopyTo(&ppPins[n]);
    ++n;
  }
  if (pcFetched) *pcFetched = n;
  // Fewer pins than asked for is S_FALSE, not an error: with 5 pins and position 3, Next(4) hands
  // out 2 and sets the count to 2.
  return n == cPins ? S_OK : S_FALSE;
}

HRESULT CEnumPins::Skip(ULONG cPins) {
  std::lock_guard lock(lock_);
  const std::size_t left = pins_->size() - position_;
  if (cPins > left) {
    position_ = pins_->size();
    return S_FALSE;
  }
  position_ += cPins;
  return S_OK;
}

HRESULT CEnumPins::Reset() {
  std::lock_guard lock(lock_);
  position_ = 0;
  return S_OK;
}

HRESULT CEnumPins::Clone(IEnumPins** ppEnum) {
  if (ppEnum == nullptr) return E_POINTER;
  std::size_t pos;
  {
    std::lock_guard lock(lock_);
    pos = position_;
  }
  return CreateComInstance<CEnumPins>(IID_IEnumPins, reinterpret_cast<void**>(ppEnum), pins_, pos);
}
