/*
 * Pins the values a new CaptureSettings starts with, checks that a reset brings changed fields
 * back to them, and checks that the busy flag in PipelineFlags can be held by one claimant at a
 * time. Each test uses its own local record, so the order of the tests does not matter.
 */
#include "settings/capture_settings.h"
#include "settings/pipeline_flags.h"

#include <gtest/gtest.h>

namespace {

TEST(CaptureSettingsRecord, BuiltInDefaults) {
    const CaptureSettings s;
    EXPECT_EQ(s.isHD, 0);
    EXPECT_EQ(s.isFullHD, 0);
    EXPECT_EQ(s.isFront, 0);
    EXPECT_EQ(s.Width, 640);
    EXPECT_EQ(s.Height, 480);
    EXPECT_EQ(s.Interval, 1000);
    EXPECT_EQ(s.isBlur, 1);
    EXPECT_EQ(s.isSaturation, 1);
    EXPECT_EQ(s.isVignette, 0);
    EXPECT_EQ(s.isNoise, 0);
    EXPECT_EQ(s.Blur, 1.0f);
    EXPECT_EQ(s.Saturation, 1.0f);
    EXPECT_EQ(s.Noise, 0.0f);
    EXPECT_EQ(s.Vignette, 0.0f);
    EXPECT_EQ(s.BlurDistFullHD, 360.0f);
    EXPECT_EQ(s.BlurDistHD, 240.0f);
    EXPECT_EQ(s.BlurDist, 160.0f);
    EXPECT_EQ(s.isPreview, 1);
    EXPECT_EQ(s.isLockFocus, 1);
    EXPECT_EQ(s.isLockExposure, 0);
    EXPECT_EQ(s.isLockWhiteBalance, 1);
    EXPECT_EQ(s.isProximity, 0);
    EXPECT_EQ(s.isDragShutter, 0);
    EXPECT_EQ(s.notSaved, 0);
    EXPECT_EQ(s.MovieFPS, 24.0f);
    EXPECT_EQ(s.isShowGrid, 0);
}

TEST(CaptureSettingsRecord, ResetRestoresDefaults) {
    CaptureSettings s;
    s.Width = 1920;
    s.MovieFPS = 5.0f;
    s.isShowGrid = 1;
    s.resetToDefaults();
    EXPECT_EQ(s.Width, 640);
    EXPECT_EQ(s.MovieFPS, 24.0f);
    EXPECT_EQ(s.isShowGrid, 0);
}

// A claim succeeds only when it finds the flag free, and storing 0 is what frees it for the next
// claim.
TEST(PipelineFlagsRecord, WritingBusyIsClaimedOnce) {
    PipelineFlags flags;
    EXPECT_TRUE(flags.claimWritingBusy());
    EXPECT_FALSE(flags.claimWritingBusy());
    flags.writingBusy = 0;
    EXPECT_TRUE(flags.claimWritingBusy());
}

}  // namespace
