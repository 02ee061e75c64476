/*
 * Checks who owns the two resources in a media type, the format block and the pUnk reference, when
 * types are copied, assigned, cleared and freed, through both the C functions and CMediaType. It
 * also checks the conversion between wave formats and media types, including format blocks that
 * are shorter than their headers claim.
 */
#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace sfx_test {
namespace {

class MediaTypes : public EngineTest {};

// A COM object to stand in for the pUnk a media type may carry.
class CToken final : public ComObject<CToken, IPersist> {
 public:
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* c) override {
    *c = GUID_NULL;
    return S_OK;
  }
};

TEST_F(MediaTypes, CopyCreateAndDeleteOwnTheirBlocksAndReferences) {
  const long objects = CoGetLiveObjectCount();
  CMediaType src = PcmType();
  ComPtr<CToken> token = MakeComObject<CToken>();
  src.pUnk = static_cast<IPersist*>(token.Get());
  // pUnk is set by hand, so the reference that src releases in Clear has to be added by hand too.
  src.pUnk->AddRef();

  AM_MEDIA_TYPE* copy = CreateMediaType(&src);
  ASSERT_NE(copy, nullptr);
  // The copy must have a block of its own with the same 18 bytes, the size of a WAVEFORMATEX,
  // while pUnk is the same object with one more reference.
  EXPECT_NE(copy->pbFormat, src.pbFormat);
  EXPECT_EQ(copy->cbFormat, 18u);
  EXPECT_EQ(std::memcmp(copy->pbFormat, src.pbFormat, 18), 0);
  EXPECT_EQ(copy->pUnk, src.pUnk);

  AM_MEDIA_TYPE plain{};
  ASSERT_EQ(CopyMediaType(&plain, copy), S_OK);
  // FreeMediaType releases what the struct holds but not the struct, so it suits one on the stack.
  // DeleteMediaType also frees the struct, and it accepts null.
  FreeMediaType(plain);
  EXPECT_EQ(plain.pbFormat, nullptr);
  EXPECT_EQ(plain.cbFormat, 0u);
  EXPECT_EQ(plain.pUnk, nullptr);
  DeleteMediaType(copy);
  DeleteMediaType(nullptr);
  token = nullptr;
  // By now the references of both copies and of the local pointer are gone, so src holds the last
  // one and Clear destroys the token.
  src.Clear();
  EXPECT_EQ(CoGetLiveObjectCount(), objects);  // the token went with its last reference
}

TEST_F(MediaTypes, CMediaTypeCopiesAssignsAndMatches) {
  CMediaType a = PcmType();
  CMediaType b(a);
  EXPECT_TRUE(b.MatchesExactly(a));
  CMediaType c;
  EXPECT_TRUE(c.IsEmpty());
  c = a;
  EXPECT_TRUE(c.MatchesExactly(a));
  // An assignment that freed the old block before copying would lose its own source here.
  c = c;  // self-assignment keeps the type
  EXPECT_TRUE(c.MatchesExactly(a));
  CMediaType other = PcmType(MEDIASUBTYPE_PCM, 1);
  EXPECT_FALSE(other.MatchesExactly(a));
  c.Clear();
  EXPECT_TRUE(c.IsEmpty());
  EXPECT_EQ(c.cbFormat, 0u);
}

TEST_F(MediaTypes, ForWaveFormatBuildsAnAudioType) {
  WAVEFORMATEXTENSIBLE x{};
  x.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
  x.Format.nChannels = 6;
  x.Format.nSamplesPerSec = 48000;
  x.Format.nBlockAlign = 12;
  // An extensible header is 40 bytes, of which the first 18 are the plain WAVEFORMATEX, so cbSize
  // is 40 - 18 = 22.
  x.Format.cbSize = 22;
  x.SubFormat = KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
  CMediaType mt = CMediaType::ForWaveFormat(&x.Format, sizeof x);
  EXPECT_EQ(mt.majortype, MEDIATYPE_Audio);
  // The subtype comes from SubFormat, since the tag only says that the format is extensible. The
  // sample size is the block alignment, 12.
  EXPECT_EQ(mt.subtype, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT);
  EXPECT_EQ(mt.formattype, FORMAT_WaveFormatEx);
  EXPECT_EQ(mt.cbFormat, 40u);
  EXPECT_EQ(mt.lSampleSize, 12u);
  WAVEFORMATEX fmt{};
  ASSERT_TRUE(ReadWaveFormat(mt, &fmt));
  EXPECT_EQ(fmt.nChannels, 6);
  EXPECT_EQ(fmt.cbSize, 22);
}

struct WaveCase {
  const char* name;
  // This many bytes of the header are put in the media type, whatever cbSize claims.
  ULONG blockSize;
  WORD tag;
  WORD cbSize;
  GUID formattype;
  bool ok;
  // This is the cbSize after it has been cut to the bytes that are present; it is checked only
  // where ok is true.
  WORD expectedCbSize;
};

void PrintTo(const WaveCase& c, std::ostream* os) { *os << c.name; }

class ReadWaveFormatTest : public EngineTest, public ::testing::WithParamInterface<WaveCase> {};

TEST_P(ReadWaveFormatTest, ReadsOnlyWhatTheBlockHolds) {
  const WaveCase& c = GetParam();
  // The zeroed block is larger than any case needs, so the 30-byte case copies defined bytes past
  // the header.
  BYTE block[64] = {};
  WAVEFORMATEX fmt{};
  fmt.wFormatTag = c.tag;
  fmt.nChannels = 2;
  fmt.nSamplesPerSec = 22050;
  fmt.cbSize = c.cbSize;
  std::memcpy(block, &fmt, sizeof fmt);
  CMediaType mt;
  mt.majortype = MEDIATYPE_Audio;
  mt.formattype = c.formattype;
  ASSERT_EQ(mt.SetFormat(block, c.blockSize), S_OK);
  WAVEFORMATEX out{};
  // ExtraCut has 20 bytes, so 20 - 18 = 2 extra bytes are there and the claimed 12 becomes 2;
  // ExtraFits has 30 and keeps its 12. Sixteen bytes, a header without cbSize, are enough for PCM
  // only. A null format type is read like FORMAT_WaveFormatEx, while any block under FORMAT_None
  // is refused.
  EXPECT_EQ(ReadWaveFormat(mt, &out), c.ok);
  if (c.ok) {
    EXPECT_EQ(out.nChannels, 2);
    EXPECT_EQ(out.nSamplesPerSec, 22050u);
    EXPECT_EQ(out.cbSize, c.expectedCbSize);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, ReadWaveFormatTest,
    ::testing::Values(WaveCase{"Full", 18, WAVE_FORMAT_PCM, 0, FORMAT_WaveFormatEx, true, 0},
                      WaveCase{"PcmWaveFormat16", 16, WAVE_FORMAT_PCM, 0, FORMAT_WaveFormatEx, true, 0},
                      WaveCase{"Short16NotPcm", 16, WAVE_FORMAT_MPEGLAYER3, 0, FORMAT_WaveFormatEx, false, 0},
                      WaveCase{"TooShort", 14, WAVE_FORMAT_PCM, 0, FORMAT_WaveFormatEx, false, 0},
                      WaveCase{"Empty", 0, WAVE_FORMAT_PCM, 0, FORMAT_WaveFormatEx, false, 0},
                      WaveCase{"ExtraCut", 20, WAVE_FORMAT_MPEGLAYER3, 12, FORMAT_WaveFormatEx, true, 2},
                      WaveCase{"ExtraFits", 30, WAVE_FORMAT_MPEGLAYER3, 12, FORMAT_WaveFormatEx, true, 12},
                      WaveCase{"NullFormatType", 18, WAVE_FORMAT_PCM, 0, GUID_NULL, true, 0},
                      WaveCase{"OtherFormatType", 18, WAVE_FORMAT_PCM, 0, FORMAT_None, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sfx_test
