// The one AVERROR mapping, with and without a caller's own failure code.
#include <gtest/gtest.h>

#include "av/error.h"
#include "av/holders.h"
#include "dshow/errors.h"

namespace {

TEST(AvError, ErrnoCodesGoThroughTheErrnoMapping) {
  EXPECT_EQ(HResultFromAvError(0), S_OK);
  // In FFmpeg's convention a positive return is a count or size, not an error, so it maps to
  // success as 0 does.
  EXPECT_EQ(HResultFromAvError(5), S_OK);
  EXPECT_EQ(HResultFromAvError(AVERROR(ENOMEM)), E_OUTOFMEMORY);
  EXPECT_EQ(HResultFromAvError(AVERROR(EINVAL)), HResultFromErrno(EINVAL));
  // These two are FFmpeg's own tag codes, not negated errno values, so without a caller's code
  // they become the general encoder failure.
  EXPECT_EQ(HResultFromAvError(AVERROR_BUG), SFX_E_ENCODER_FAILED);
  EXPECT_EQ(HResultFromAvError(AVERROR_EXTERNAL), SFX_E_ENCODER_FAILED);
}

TEST(AvError, ACallersCodeStandsForEverythingButMemory) {
  EXPECT_EQ(HResultFromAvError(0, SFX_E_DEMUX_DAMAGED), S_OK);
  EXPECT_EQ(HResultFromAvError(AVERROR(ENOMEM), SFX_E_DEMUX_DAMAGED), E_OUTOFMEMORY);
  EXPECT_EQ(HResultFromAvError(AVERROR_INVALIDDATA, SFX_E_DEMUX_DAMAGED), SFX_E_DEMUX_DAMAGED);
  EXPECT_EQ(HResultFromAvError(AVERROR(EIO), VFW_E_TYPE_NOT_ACCEPTED), VFW_E_TYPE_NOT_ACCEPTED);
  // The caller's code may itself be a success, which makes end of file no failure.
  EXPECT_EQ(HResultFromAvError(AVERROR_EOF, S_OK), S_OK);
}

}  // namespace
