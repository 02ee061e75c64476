/*
 * Implements pooled media samples whose buffers outlive each use. GetSample takes a sample from
 * the free list or creates one; the caller fills it and passes it on, and the last Release leads
 * through ReclaimOnLastRelease to Recycle, which puts it back. A sample holds only a weak pointer
 * to its pool, so outstanding samples don't keep the pool alive. The free list is shared between
 * threads under the pool's lock, while a sample's own fields have no lock.
 */
#include "dshow/media_sample.h"

#include <new>

#include "dshow/errors.h"
#include "dshow/mediatypes.h"

namespace {
// Free samples a pool keeps for reuse; beyond this a released sample is freed.
constexpr std::size_t kMaxFreeSamples = 64;
}  // namespace

CMediaSample::CMediaSample(std::weak_ptr<SamplePool> pool) : pool_(std::move(pool)) {}

CMediaSample::~CMediaSample() { DeleteMediaType(mediaType_); }

bool CMediaSample::ReclaimOnLastRelease() {
  // Resetting must come before Recycle, because once the sample is on the free list another
  // thread's GetSample may take it. The buffer keeps its size and its old bytes.
  ResetProperties();
  // The pool may be going away on another thread; holding it here keeps it alive while the
  // sample goes back. After Recycle the pool owns the sample, which must not be touched.
  std::shared_ptr<SamplePool> pool = pool_.lock();
  // If this local pointer is the last owner, the pool dies on return and its destructor deletes
  // the sample just put back.
  return pool && pool->Recycle(this);
}

void CMediaSample::ResetProperties() {
  actual_ = 0;
  hasTime_ = hasMediaTime_ = sync_ = preroll_ = discontinuity_ = false;
  start_ = stop_ = 0;
  mediaStart_ = mediaStop_ = 0;
  DeleteMediaType(mediaType_);
  mediaType_ = nullptr;
}

HRESULT CMediaSample::GetPointer(BYTE** ppBuffer) {
  if (ppBuffer == nullptr) return E_POINTER;
  *ppBuffer = buffer_.data();
  return S_OK;
}

LONG CMediaSample::GetSize() { return static_cast<LONG>(buffer_.size()); }

HRESULT CMediaSample::GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) {
  if (pTimeStart == nullptr || pTimeEnd == nullptr) return E_POINTER;
  if (!hasTime_) return VFW_E_SAMPLE_TIME_NOT_SET;
  *pTimeStart = start_;
  *pTimeEnd = stop_;
  return S_OK;
}

// A null start clears the time. A null end gives a zero-length span: start 400000 alone stores
// 400000 as the stop too.
HRESULT CMediaSample::SetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) {
  if (pTimeStart == nullptr) {
    hasTime_ = false;
    return S_OK;
  }
  start_ = *pTimeStart;
  stop_ = pTimeEnd ? *pTimeEnd : *pTimeStart;
  hasTime_ = true;
  return S_OK;
}

HRESULT CMediaSample::IsSyncPoint() { return sync_ ? S_OK : S_FALSE; }
HRESULT CMediaSample::SetSyncPoint(BOOL b) {
  sync_ = b != FALSE;
  return S_OK;
}
HRESULT CMediaSample::IsPreroll() { return preroll_ ? S_OK : S_FALSE; }
HRESULT CMediaSample::SetPreroll(BOOL b) {
  preroll_ = b != FALSE;
  return S_OK;
}
HRESULT CMediaSample::IsDiscontinuity() { return discontinuity_ ? S_OK : S_FALSE; }
HRESULT CMediaSample::SetDiscontinuity(BOOL b) {
  discontinuity_ = b != FALSE;
  return S_OK;
}

LONG CMediaSample::GetActualDataLength() { return actual_; }

HRESULT CMediaSample::SetActualDataLength(LONG length) {
  if (length < 0) return E_INVALIDARG;
  // The limit is the whole buffer, which in a reused sample can exceed the size requested from
  // GetSample.
  if (static_cast<std::size_t>(length) > buffer_.size()) return VFW_E_BUFFER_OVERFLOW;
  actual_ = length;
  return S_OK;
}

HRESULT CMediaSample::GetMediaType(AM_MEDIA_TYPE** ppMediaType) {
  if (ppMediaType == nullptr) return E_POINTER;
  *ppMediaType = nullptr;
  // S_FALSE with a null result means no type is attached; otherwise the caller gets its own copy
  // to free with DeleteMediaType.
  if (mediaType_ == nullptr) return S_FALSE;
  *ppMediaType = CreateMediaType(mediaType_);
  return *ppMediaType ? S_OK : E_OUTOFMEMORY;
}

HRESULT CMediaSample::SetMediaType(AM_MEDIA_TYPE* pMediaType) {
  AM_MEDIA_TYPE* copy = nullptr;
  if (pMediaType != nullptr) {
    // Copying before the old type is deleted keeps the old one when memory runs out, and allows
    // passing the sample's own type.
    copy = CreateMediaType(pMediaType);
    if (copy == nullptr) return E_OUTOFMEMORY;
  }
  DeleteMediaType(mediaType_);
  mediaType_ = copy;
  return S_OK;
}

HRESULT CMediaSample::GetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) {
  if (pTimeStart == nullptr || pTimeEnd == nullptr) return E_POINTER;
  if (!hasMediaTime_) return VFW_E_MEDIA_TIME_NOT_SET;
  *pTimeStart = mediaStart_;
  *pTimeEnd = mediaStop_;
  return S_OK;
}

HRESULT CMediaSample::SetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) {
  if (pTimeStart == nullptr) {
    hasMediaTime_ = false;
    return S_OK;
  }
  mediaStart_ = *pTimeStart;
  mediaStop_ = pTimeEnd ? *pTimeEnd : *pTimeStart;
  hasMediaTime_ = true;
  return S_OK;
}

std::shared_ptr<SamplePool> SamplePool::Create() {
  try {
    std::shared_ptr<SamplePool> pool(new SamplePool());
    pool->free_.reserve(kMaxFreeSamples);  // so that Recycle never allocates
    return pool;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

SamplePool::~SamplePool() {
  // Free samples have a reference count of zero, so they are deleted directly rather than
  // released.
  for (CMediaSample* s : free_) delete s;
}

HRESULT SamplePool::GetSample(LONG minSize, ComPtr<IMediaSample>* out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (minSize < 0) return E_INVALIDARG;
  CMediaSample* sample = nullptr;
  {
    std::lock_guard lock(lock_);
    // Prefer a free sample that is already big enough; otherwise grow one.
    for (std::size_t i = free_.size(); i-- > 0;) {
      // The search runs from the most recently returned sample. With free buffers of 4096, 65536
      // and 8192 bytes, a request for 10000 skips 8192 and takes 65536; a request for 100000 finds
      // none and grows the 8192 one below.
      if (free_[i]->buffer_.size() >= static_cast<std::size_t>(minSize)) {
        sample = free_[i];
        free_.erase(free_.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    }
    if (sample == nullptr && !free_.empty()) {
      sample = free_.back();
      free_.pop_back();
    }
  }
  try {
    if (sample != nullptr) {
      // The sample has left the free list, so this thread alone holds it and can grow the buffer
      // without the pool's lock.
      sample->AddRef();  // 0 -> 1: the caller's reference
    } else {
      sample = new CMediaSample(weak_from_this());
    }
    if (sample->buffer_.size() < static_cast<std::size_t>(minSize)) sample->buffer_.resize(minSize);
  } catch (const std::bad_alloc&) {
    // A failed resize gives up the reference just obtained, which offers the sample back to the
    // pool.
    if (sample) sample->Release();
    return E_OUTOFMEMORY;
  }
  out->Attach(sample);
  return S_OK;
}

bool SamplePool::Recycle(CMediaSample* sample) {
  std::lock_guard lock(lock_);
  // The cap equals the capacity reserved in Create, so push_back below can't reallocate or throw.
  if (free_.size() >= kMaxFreeSamples) return false;
  free_.push_back(sample);
  return true;
}
