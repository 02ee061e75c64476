/*
 * Checks the sample pool: a released sample goes back for reuse with its old state cleared, and
 * one still held when its pool goes is freed on release. Samples live in ComPtrs, so the end of a
 * scope is what returns them, and the inner blocks are essential to the tests.
 */
#include <gtest/gtest.h>

#include <thread>

#include "engine_fixture.h"

namespace sfx_test {
namespace {

class MediaSamples : public EngineTest {};

TEST_F(MediaSamples, ReleasedSamplesAreReusedWithoutNewObjects) {
  auto pool = SamplePool::Create();
  ASSERT_TRUE(pool);
  IMediaSample* first = nullptr;
  {
    ComPtr<IMediaSample> s;
    ASSERT_EQ(pool->GetSample(4096, &s), S_OK);
    // A bare address for comparison only; a counted reference would keep the sample from returning
    // to the pool.
    first = s.Get();
    EXPECT_GE(s->GetSize(), 4096);
  }
  // Counted after the first sample exists, so any object made in the loop would show.
  const long objects = CoGetLiveObjectCount();
  for (int i = 0; i < 100; ++i) {
    ComPtr<IMediaSample> s;
    ASSERT_EQ(pool->GetSample(1024, &s), S_OK);
    EXPECT_EQ(s.Get(), first);  // the warm pool hands back the same buffer
  }
  EXPECT_EQ(CoGetLiveObjectCount(), objects);
}

TEST_F(MediaSamples, ReuseClearsTimesFlagsAndTypes) {
  auto pool = SamplePool::Create();
  {
    ComPtr<IMediaSample> s;
    ASSERT_EQ(pool->GetSample(16, &s), S_OK);
    REFERENCE_TIME a = 1, b = 2;
    s->SetTime(&a, &b);
    s->SetMediaTime(&a, &b);
    s->SetSyncPoint(TRUE);
    s->SetDiscontinuity(TRUE);
    s->SetActualDataLength(8);
    CMediaType mt = PcmType();
    s->SetMediaType(&mt);
  }
  // The same size is asked for again, so this should be the buffer marked above.
  ComPtr<IMediaSample> s;
  ASSERT_EQ(pool->GetSample(16, &s), S_OK);
  REFERENCE_TIME a, b;
  EXPECT_EQ(s->GetTime(&a, &b), VFW_E_SAMPLE_TIME_NOT_SET);
  EXPECT_EQ(s->GetMediaTime(&a, &b), VFW_E_MEDIA_TIME_NOT_SET);
  EXPECT_EQ(s->IsSyncPoint(), S_FALSE);
  EXPECT_EQ(s->IsDiscontinuity(), S_FALSE);
  EXPECT_EQ(s->GetActualDataLength(), 0);
  AM_MEDIA_TYPE* mt = nullptr;
  EXPECT_EQ(s->GetMediaType(&mt), S_FALSE);
  EXPECT_EQ(mt, nullptr);
}

TEST_F(MediaSamples, LengthAndTimesRoundTrip) {
  auto pool = SamplePool::Create();
  ComPtr<IMediaSample> s;
  ASSERT_EQ(pool->GetSample(100, &s), S_OK);
  // Measured from GetSize, because the buffer may be larger than the 100 bytes requested.
  EXPECT_EQ(s->SetActualDataLength(s->GetSize() + 1), VFW_E_BUFFER_OVERFLOW);
  EXPECT_EQ(s->SetActualDataLength(-1), E_INVALIDARG);
  EXPECT_EQ(s->SetActualDataLength(100), S_OK);
  LONGLONG a = 10, b = 20, c = 0, d = 0;
  s->SetMediaTime(&a, &b);
  ASSERT_EQ(s->GetMediaTime(&c, &d), S_OK);
  EXPECT_EQ(c, 10);
  EXPECT_EQ(d, 20);
  CMediaType mt = PcmType();
  ASSERT_EQ(s->SetMediaType(&mt), S_OK);
  AM_MEDIA_TYPE* got = nullptr;
  ASSERT_EQ(s->GetMediaType(&got), S_OK);
  EXPECT_TRUE(mt.MatchesExactly(*got));
  // The caller owns the returned type and must free it.
  DeleteMediaType(got);
}

TEST_F(MediaSamples, SampleOutlivingItsPoolIsFreed) {
  ComPtr<IMediaSample> s;
  {
    auto pool = SamplePool::Create();
    ASSERT_EQ(pool->GetSample(10, &s), S_OK);
  }
  BYTE* p = nullptr;
  EXPECT_EQ(s->GetPointer(&p), S_OK);
  p[0] = 1;
  s = nullptr;  // freed, not recycled
}

TEST_F(MediaSamples, ReleasedFromOtherThreads) {
  auto pool = SamplePool::Create();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&pool] {
      for (int i = 0; i < 200; ++i) {
        ComPtr<IMediaSample> s;
        if (SUCCEEDED(pool->GetSample(256, &s))) s->SetActualDataLength(128);
      }
    });
  }
  // The threads use the pool by reference, so they must finish before it goes out of scope.
  for (auto& t : threads) t.join();
}

}  // namespace
}  // namespace sfx_test
