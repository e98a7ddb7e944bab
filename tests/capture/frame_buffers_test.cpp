/*
 * Checks how allocateFrameBuffers fills the two global handles, sourceBuffer and destBuffer, from
 * the current settings. Drag shutter decides between two buffers and one shared by both handles,
 * width and height decide the size, and a failed allocation has to leave both handles empty.
 * Settings and handles outlast a test, so the fixture puts both back before and after it.
 */
#include "app/capture/frame_buffers.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/capture/frame_size.h"
#include "settings/capture_settings.h"
#include "support/allocation_failure.h"

namespace {

class FrameBuffers : public testing::Test {
protected:
    void SetUp() override {
        captureSettings.resetToDefaults();
        releaseFrameBuffers();
    }
    void TearDown() override {
        releaseFrameBuffers();
        captureSettings.resetToDefaults();
    }
};

bool allZero(const FrameBuffer& buffer) {
    return std::all_of(buffer.bytes(), buffer.bytes() + buffer.byteCount(), [](std::uint8_t b) { return b == 0; });
}

TEST_F(FrameBuffers, DragShutterOnGivesTwoZeroFilledBuffersOffGivesOneServingAsBoth) {
    captureSettings.isDragShutter = 1;
    ASSERT_TRUE(allocateFrameBuffers());
    ASSERT_TRUE(sourceBuffer && destBuffer);
    EXPECT_NE(sourceBuffer, destBuffer);
    EXPECT_NE(sourceBuffer->bytes(), destBuffer->bytes());
    EXPECT_TRUE(allZero(*sourceBuffer));
    EXPECT_TRUE(allZero(*destBuffer));

    releaseFrameBuffers();
    EXPECT_FALSE(sourceBuffer);
    EXPECT_FALSE(destBuffer);
    captureSettings.isDragShutter = 0;
    ASSERT_TRUE(allocateFrameBuffers());
    EXPECT_EQ(sourceBuffer, destBuffer);
    EXPECT_TRUE(allZero(*sourceBuffer));
}

struct SizeCase {
    std::int32_t width, height;
    std::int32_t usedWidth, usedHeight;
};

class FrameBufferSizes : public FrameBuffers, public testing::WithParamInterface<SizeCase> {};

// Sizes from a damaged store fall back to 640x480 for the buffers; the
// setting keeps what the store held.
TEST_P(FrameBufferSizes, FollowWidthAndHeightOnlyForTheOfferedSizes) {
    const SizeCase& c = GetParam();
    captureSettings.Width = c.width;
    captureSettings.Height = c.height;
    // Width and height are judged as a pair: 1280x1080 falls back to 640x480 although both numbers
    // occur in offered sizes.
    EXPECT_EQ(frameSizeInUse(c.width, c.height), (FrameSize{c.usedWidth, c.usedHeight}));
    ASSERT_TRUE(allocateFrameBuffers());
    EXPECT_EQ(sourceBuffer->width, c.usedWidth);
    EXPECT_EQ(sourceBuffer->height, c.usedHeight);
    EXPECT_EQ(sourceBuffer->byteCount(), static_cast<std::size_t>(c.usedWidth) * c.usedHeight * 4);
    EXPECT_EQ(captureSettings.Width, c.width);
    EXPECT_EQ(captureSettings.Height, c.height);
}

// The extreme rows guard the size arithmetic: 100000 x 100000 x 4 does not fit in 32 bits, and
// -65536 x -65536 is 2 to the power 32, which 32 bits would cut to 0.
INSTANTIATE_TEST_SUITE_P(Settings, FrameBufferSizes,
                         testing::Values(SizeCase{640, 480, 640, 480}, SizeCase{1280, 720, 1280, 720},
                                         SizeCase{1920, 1080, 1920, 1080}, SizeCase{641, 480, 640, 480},
                                         SizeCase{1280, 1080, 640, 480}, SizeCase{0, 0, 640, 480},
                                         SizeCase{-640, 480, 640, 480}, SizeCase{-65536, -65536, 640, 480},
                                         SizeCase{100000, 100000, 640, 480},
                                         SizeCase{2147483647, 2147483647, 640, 480}));

// Whichever allocation fails, nothing is left half made: both handles empty,
// nothing held, and the caller told.
TEST_F(FrameBuffers, AFailedAllocationLeavesBothEmptyAndHoldsNothing) {
    captureSettings.isDragShutter = 1;
    std::size_t failingRuns = 0;
    // Fails the first allocation, then the second, and so on, until n lies beyond the last one
    // made and the call succeeds. New allocations inside allocateFrameBuffers are thus covered
    // without changing the test.
    for (std::size_t n = 1;; ++n) {
        releaseFrameBuffers();
        allocation_failure::failNth(n);
        const bool allocated = allocateFrameBuffers();
        // The counters are read at once, before the checks below, whose messages can allocate too.
        const std::size_t made = allocation_failure::allocations(), freed = allocation_failure::releases();
        allocation_failure::disarm();
        if (allocated) break;
        ++failingRuns;
        EXPECT_FALSE(sourceBuffer) << "failure at allocation " << n;
        EXPECT_FALSE(destBuffer) << "failure at allocation " << n;
        // The failed request is counted as made but gave no memory: with n = 3, two allocations
        // succeeded and two must have been freed.
        EXPECT_EQ(made - 1, freed) << "failure at allocation " << n;
    }
    EXPECT_GE(failingRuns, 2u) << "both buffers are allocated";
}

TEST_F(FrameBuffers, AFailedAllocationAlsoLetsGoOfThePreviousPair) {
    captureSettings.isDragShutter = 1;
    ASSERT_TRUE(allocateFrameBuffers());
    allocation_failure::failNth(3);  // the destination buffer's
    // The old pair is gone after a failure, so a caller cannot go on with it and has to allocate
    // again, as the rebuild does when it falls back to the previous settings.
    EXPECT_FALSE(allocateFrameBuffers());
    allocation_failure::disarm();
    EXPECT_FALSE(sourceBuffer);
    EXPECT_FALSE(destBuffer);
}

}  // namespace
