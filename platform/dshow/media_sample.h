// CMediaSample and SamplePool: buffers that travel down the graph, reused instead of
// allocated per sample.
//
//   auto pool = SamplePool::Create();
//   ComPtr<IMediaSample> s;
//   hr = pool->GetSample(65536, &s);   // a free sample of at least 64 KiB
//   ... fill, SetActualDataLength, Deliver ...
//   // the last Release puts the sample back into the pool
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "com/comobject.h"
#include "dshow/strmif.h"

class SamplePool;

// The last Release returns the sample to its pool (or frees it when the pool is gone or full).
class CMediaSample final : public ComObject<CMediaSample, IMediaSample> {
 public:
  HRESULT STDMETHODCALLTYPE GetPointer(BYTE** ppBuffer) override;
  LONG STDMETHODCALLTYPE GetSize() override;
  HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) override;
  HRESULT STDMETHODCALLTYPE SetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) override;
  HRESULT STDMETHODCALLTYPE IsSyncPoint() override;
  HRESULT STDMETHODCALLTYPE SetSyncPoint(BOOL bIsSyncPoint) override;
  HRESULT STDMETHODCALLTYPE IsPreroll() override;
  HRESULT STDMETHODCALLTYPE SetPreroll(BOOL bIsPreroll) override;
  LONG STDMETHODCALLTYPE GetActualDataLength() override;
  HRESULT STDMETHODCALLTYPE SetActualDataLength(LONG length) override;
  HRESULT STDMETHODCALLTYPE GetMediaType(AM_MEDIA_TYPE** ppMediaType) override;
  HRESULT STDMETHODCALLTYPE SetMediaType(AM_MEDIA_TYPE* pMediaType) override;
  HRESULT STDMETHODCALLTYPE IsDiscontinuity() override;
  HRESULT STDMETHODCALLTYPE SetDiscontinuity(BOOL bDiscontinuity) override;
  HRESULT STDMETHODCALLTYPE GetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) override;
  HRESULT STDMETHODCALLTYPE SetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) override;

 private:
  friend class SamplePool;
  friend class ComObject<CMediaSample, IMediaSample>;
  explicit CMediaSample(std::weak_ptr<SamplePool> pool);
  ~CMediaSample() override;
  // The last Release: true when the pool took the sample back, so it is not destroyed.
  [[nodiscard]] bool ReclaimOnLastRelease();
  void ResetProperties();  // times, flags and length back to none when reused

  std::weak_ptr<SamplePool> pool_;
  std::vector<BYTE> buffer_;
  LONG actual_ = 0;
  bool hasTime_ = false, hasMediaTime_ = false, sync_ = false, preroll_ = false, discontinuity_ = false;
  REFERENCE_TIME start_ = 0, stop_ = 0;
  LONGLONG mediaStart_ = 0, mediaStop_ = 0;
  AM_MEDIA_TYPE* mediaType_ = nullptr;
};

class SamplePool : public std::enable_shared_from_this<SamplePool> {
 public:
  static std::shared_ptr<SamplePool> Create();
  ~SamplePool();
  // A sample with a buffer of at least minSize bytes and no data, times or flags. Any thread.
  [[nodiscard]] HRESULT GetSample(LONG minSize, ComPtr<IMediaSample>* out);

 private:
  SamplePool() = default;
  friend class CMediaSample;
  // Takes a sample whose count reached zero; false when the pool keeps no more.
  [[nodiscard]] bool Recycle(CMediaSample* sample);

  std::mutex lock_;
  std::vector<CMediaSample*> free_;
};
