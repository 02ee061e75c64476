/*
 * Copies, frees and compares media types whose format block lives in task memory and whose pUnk is
 * a counted reference. The free functions work on plain records, and CMediaType wraps them so that
 * its destructor gives up both resources. Copies are deep, so source and copy can be freed
 * independently. Wave format blocks are read through ReadWaveFormat and turned into audio types by
 * ForWaveFormat.
 */
#include "dshow/mediatypes.h"

#include <algorithm>
#include <utility>

void FreeMediaType(AM_MEDIA_TYPE& mt) {
  // The platform's rule: the block is freed only when cbFormat says there is one.
  if (mt.cbFormat != 0) CoTaskMemFree(mt.pbFormat);
  mt.cbFormat = 0;
  mt.pbFormat = nullptr;
  if (IUnknown* unk = std::exchange(mt.pUnk, nullptr)) unk->Release();
}

void DeleteMediaType(AM_MEDIA_TYPE* pmt) {
  if (pmt == nullptr) return;
  FreeMediaType(*pmt);
  CoTaskMemFree(pmt);
}

HRESULT CopyMediaType(AM_MEDIA_TYPE* dst, const AM_MEDIA_TYPE* src) {
  if (dst == nullptr || src == nullptr) return E_POINTER;
  if (dst == src) return S_OK;
  *dst = *src;
  // The old contents of dst are overwritten without being freed, so dst must own nothing on entry.
  // The borrowed block pointer is dropped at once, so a failure below cannot leave two records
  // owning one block.
  dst->pbFormat = nullptr;
  dst->cbFormat = 0;
  if (src->cbFormat != 0 && src->pbFormat != nullptr) {
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(src->cbFormat));
    if (block == nullptr) {
      // No reference has been added yet, so the copied pointer must not stay where a later free
      // would release it.
      dst->pUnk = nullptr;
      return E_OUTOFMEMORY;
    }
    std::memcpy(block, src->pbFormat, src->cbFormat);
    dst->pbFormat = block;
    dst->cbFormat = src->cbFormat;
  }
  if (dst->pUnk) dst->pUnk->AddRef();
  return S_OK;
}

AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* src) {
  if (src == nullptr) return nullptr;
  auto* mt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
  if (mt == nullptr) return nullptr;
  if (FAILED(CopyMediaType(mt, src))) {
    // Freeing the bare record is enough: a failed CopyMediaType leaves no block and no reference
    // in it.
    CoTaskMemFree(mt);
    return nullptr;
  }
  return mt;
}

bool ReadWaveFormat(const AM_MEDIA_TYPE& mt, WAVEFORMATEX* out) {
  if (out == nullptr || mt.pbFormat == nullptr) return false;
  if (mt.formattype != FORMAT_WaveFormatEx && mt.formattype != GUID_NULL) return false;
  WAVEFORMATEX fmt{};
  if (mt.cbFormat >= sizeof(WAVEFORMATEX)) {
    std::memcpy(&fmt, mt.pbFormat, sizeof(WAVEFORMATEX));
    // A cbSize that claims more than the block holds is cut to what is there, so that a
    // reader that trusts it stays inside the block.
    const ULONG extra = mt.cbFormat - ULONG(sizeof(WAVEFORMATEX));
    // A 20-byte block has 2 extra bytes, so a cbSize of 22 becomes 2.
    if (fmt.cbSize > extra) fmt.cbSize = static_cast<WORD>(std::min<ULONG>(extra, 0xFFFF));
  } else if (mt.cbFormat >= 16) {
    // The 16-byte form ends before cbSize, so it is accepted only for PCM, which needs no extra
    // bytes.
    std::memcpy(&fmt, mt.pbFormat, 16);
    if (fmt.wFormatTag != WAVE_FORMAT_PCM) return false;
    fmt.cbSize = 0;
  } else {
    return false;
  }
  *out = fmt;
  return true;
}

namespace {
// Overwrites the record without freeing anything, so it suits only a new record, one already
// freed, or one whose resources have moved elsewhere.
void InitEmpty(AM_MEDIA_TYPE& mt) {
  std::memset(&mt, 0, sizeof(mt));
  mt.bFixedSizeSamples = TRUE;
  mt.lSampleSize = 1;
}
}  // namespace

CMediaType::CMediaType() : AM_MEDIA_TYPE() { InitEmpty(*this); }

CMediaType::CMediaType(const AM_MEDIA_TYPE& mt) : AM_MEDIA_TYPE() {
  InitEmpty(*this);
  // A constructor returns no HRESULT; a failed copy shows as an empty type, with the GUIDs already
  // copied wiped again.
  if (FAILED(CopyMediaType(this, &mt))) InitEmpty(*this);
}

CMediaType::CMediaType(const CMediaType& mt) : CMediaType(static_cast<const AM_MEDIA_TYPE&>(mt)) {}

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& mt) {
  if (&mt == static_cast<AM_MEDIA_TYPE*>(this)) return *this;
  CMediaType copy(mt);  // copy first: mt may be owned by this object's pUnk
  FreeMediaType(*this);
  *static_cast<AM_MEDIA_TYPE*>(this) = copy;
  InitEmpty(copy);  // the block and the reference now belong to this object
  return *this;
}

CMediaType& CMediaType::operator=(const CMediaType& mt) { return *this = static_cast<const AM_MEDIA_TYPE&>(mt); }

CMediaType::~CMediaType() { FreeMediaType(*this); }

void CMediaType::Clear() {
  FreeMediaType(*this);
  InitEmpty(*this);
}

HRESULT CMediaType::SetFormat(const void* data, ULONG size) {
  BYTE* block = nullptr;
  if (size != 0) {
    if (data == nullptr) return E_POINTER;
    block = static_cast<BYTE*>(CoTaskMemAlloc(size));
    if (block == nullptr) return E_OUTOFMEMORY;
    std::memcpy(block, data, size);
  }
  // The new block is complete before the old one goes, so data may point into the current block
  // and a failure leaves the type unchanged.
  if (cbFormat != 0) CoTaskMemFree(pbFormat);
  pbFormat = block;
  cbFormat = size;
  return S_OK;
}

CMediaType CMediaType::ForWaveFormat(const WAVEFORMATEX* fmt, ULONG blockSize) {
  CMediaType mt;
  if (fmt == nullptr) return mt;
  // fmt must have this many readable bytes: a blockSize of 16 is raised to 18, while 40 covers a
  // whole WAVEFORMATEXTENSIBLE, whose SubFormat then replaces the subtype made from the tag.
  const ULONG size = std::max<ULONG>(blockSize, sizeof(WAVEFORMATEX));
  mt.majortype = MEDIATYPE_Audio;
  mt.subtype = MediaSubtypeFromTag(fmt->wFormatTag);
  if (fmt->wFormatTag == WAVE_FORMAT_EXTENSIBLE && size >= sizeof(WAVEFORMATEXTENSIBLE)) {
    std::memcpy(&mt.subtype, reinterpret_cast<const BYTE*>(fmt) + offsetof(WAVEFORMATEXTENSIBLE, SubFormat),
                sizeof(GUID));
  }
  mt.formattype = FORMAT_WaveFormatEx;
  mt.bFixedSizeSamples = TRUE;
  mt.bTemporalCompression = FALSE;
  mt.lSampleSize = fmt->nBlockAlign;
  if (FAILED(mt.SetFormat(fmt, size))) mt.Clear();
  return mt;
}

bool CMediaType::MatchesExactly(const AM_MEDIA_TYPE& other) const {
  if (majortype != other.majortype || subtype != other.subtype || formattype != other.formattype) return false;
  if (cbFormat != other.cbFormat) return false;
  if (cbFormat == 0) return true;
  // With equal non-zero sizes, a missing block matches only another missing block; memcmp must not
  // get a null pointer.
  if (pbFormat == nullptr || other.pbFormat == nullptr) return pbFormat == other.pbFormat;
  return std::memcmp(pbFormat, other.pbFormat, cbFormat) == 0;
}
