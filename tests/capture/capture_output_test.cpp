/*
 * Feeds synthetic camera pictures straight into the grabber's captureOutput and reads back what
 * became of them: the pixels in the source buffer, the accumulator's frame count and the hand-offs
 * recorded by a fake screen. The pictures carry their coordinates as colours, so a pixel read back
 * tells which camera pixel it came from. Settings, flags, schedule and buffers are process-wide,
 * so the fixture resets the road on both sides of a test. Settings that shape the buffers must be
 * in place before allocateFrameBuffers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <thread>

#include "app/capture/frame_buffers.h"
#include "app/capture/frame_schedule.h"
#include "app/capture/video_grabber.h"
#include "engine/frame_accumulator.h"
#include "settings/capture_settings.h"
#include "settings/pipeline_flags.h"
#include "support/fake_main_screen.h"
#include "support/frame_road.h"

namespace {

using platform::ImageBuffer;
using platform::SampleBuffer;

// A camera picture whose pixel (x, y) is B = x % 256, G = y % 256, R = x / 256.
SampleBuffer codedPicture(int width, int height) {
    auto image = std::make_shared<ImageBuffer>(width, height, platform::paddedBytesPerRow(width));
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = image->row(y);
        for (int x = 0; x < width; ++x) {
            // One byte cannot hold x, so R carries what B loses: x = 300 is stored as B = 44, R =
            // 1. y has just the one byte, so rows 256 apart look alike.
            row[4 * x] = static_cast<std::uint8_t>(x % 256);
            row[4 * x + 1] = static_cast<std::uint8_t>(y % 256);
            row[4 * x + 2] = static_cast<std::uint8_t>(x / 256);
            row[4 * x + 3] = 255;
        }
    }
    return SampleBuffer(std::move(image), 0.0, 1);
}

// Bytes R, G, B, A of source pixel (x, y).
std::array<int, 4> sourcePixel(int x, int y) {
    // Frame buffer rows follow each other without padding, whatever the stride of the camera
    // picture. The buffer must exist.
    const std::uint8_t* p = sourceBuffer->bytes() + (static_cast<std::size_t>(y) * sourceBuffer->width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// Works because new buffers are zero-filled and a coded picture has 255 in every alpha byte, so
// even a black pixel counts as a trace.
bool sourceTouched() {
    return std::any_of(sourceBuffer->bytes(), sourceBuffer->bytes() + sourceBuffer->byteCount(),
                       [](std::uint8_t b) { return b != 0; });
}

class CaptureOutput : public testing::Test {
protected:
    void SetUp() override {
        testsupport::resetFrameRoad();
        frameAccumulator().release();
        captureSettings.isBlur = 0;  // finishing is not what these tests look at
        captureSettings.isSaturation = 0;
    }
    void TearDown() override {
        testsupport::resetFrameRoad();
        frameAccumulator().release();
    }

    // Runs the frame on the test's own thread and passes the connection of the member output, so a
    // test can look at that connection afterwards.
    void deliver(const SampleBuffer& sample) { grabber.captureOutput(output, sample, *output.connection()); }

    iPhoneVideoGrabber grabber{[] { return std::vector<std::shared_ptr<platform::CaptureDevice>>{}; }};
    platform::VideoDataOutput output;
    // Left unregistered here: a test that wants hand-offs makes a RegisteredScreen, and one test
    // depends on there being none.
    testsupport::FakeMainScreen screen{false};
};

struct StepCase {
    const char* name;
    bool recording, preview, dragShutter;
    // Milliseconds; lastFrameAgo becomes a time stamp when the test subtracts it from the clock.
    std::uint32_t countdown, lastFrameAgo;
    std::int32_t interval;
    bool reconfiguring, abort;
    bool drawn;
    int handedOn;  // -1 not handed on, else the due flag
};

class FramesReachingSteps : public CaptureOutput, public testing::WithParamInterface<StepCase> {};

TEST_P(FramesReachingSteps, FollowTheSchedulingAndTheGate) {
    const StepCase& c = GetParam();
    captureSettings.isPreview = c.preview;
    captureSettings.isDragShutter = c.dragShutter;
    captureSettings.Interval = c.interval;
    ASSERT_TRUE(allocateFrameBuffers());
    // Set just before the frame so that little time passes in between: 5000 ms ago against an
    // interval of 1000 is due, while 0 ms ago against 1000000 would need over a quarter of an hour
    // to become due.
    frameSchedule = ScheduleState{c.countdown, currentTimeStamp() - c.lastFrameAgo};
    pipelineFlags.recording = c.recording;
    pipelineFlags.reconfiguring = c.reconfiguring;
    pipelineFlags.abortRequested = c.abort;
    testsupport::RegisteredScreen registered(screen);

    deliver(codedPicture(640, 480));
    // With drag shutter the hand-off runs on a thread of its own, so the results are looked at
    // after that work has ended.
    ASSERT_TRUE(testsupport::waitUntilFrameWorkEnds());

    EXPECT_EQ(sourceTouched(), c.drawn);
    EXPECT_EQ(frameAccumulator().accumulatedFrames.load(), c.drawn ? 1.0f : 0.0f) << "ingested";
    const auto handOffs = screen.handOffs();
    if (c.handedOn < 0) {
        EXPECT_TRUE(handOffs.empty());
    } else {
        ASSERT_EQ(handOffs.size(), 1u);
        EXPECT_EQ(handOffs[0].due, c.handedOn == 1);
    }
    // This holds for the frames refused by the gate too, as in the reconfiguring and aborting
    // cases.
    EXPECT_EQ(screen.nextFrameTexts().size(), 1u) << "every frame updates the label";
    // A claim left behind by an early exit would keep drainPipeline waiting.
    EXPECT_EQ(pipelineFlags.grabbingBusy, 0);
}

// The reconfiguring and aborting rows repeat countdownRunning apart from one flag, so that flag
// alone explains the refused frame. The two intervalNotPassed rows differ in drag shutter alone,
// which turns a dropped frame into one that is drawn and handed on as not due.
INSTANTIATE_TEST_SUITE_P(
    Situations, FramesReachingSteps,
    testing::Values(StepCase{"countdownRunning", true, true, false, 1000, 0, 1000, false, false, true, 1},
                    StepCase{"intervalPassed", true, true, false, 0, 5000, 1000, false, false, true, 1},
                    StepCase{"intervalPassedWithoutPreview", true, false, false, 0, 5000, 1000, false, false, true, 1},
                    StepCase{"intervalNotPassed", true, true, false, 0, 0, 1000000, false, false, false, -1},
                    StepCase{"intervalNotPassedDragShutter", true, true, true, 0, 0, 1000000, false, false, true, 0},
                    StepCase{"previewNotRecording", false, true, false, 0, 0, 1000, false, false, true, 0},
                    StepCase{"noPreviewNotRecording", false, false, false, 0, 0, 1000, false, false, false, -1},
                    StepCase{"reconfiguring", true, true, false, 1000, 0, 1000, true, false, false, -1},
                    StepCase{"aborting", true, true, false, 1000, 0, 1000, false, true, false, -1}),
    [](const testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

TEST_F(CaptureOutput, CopiesThePictureAsRgbaRowForRowAndMirrorsItForTheFrontCamera) {
    ASSERT_TRUE(allocateFrameBuffers());
    testsupport::RegisteredScreen registered(screen);
    const SampleBuffer picture = codedPicture(640, 480);
    deliver(picture);
    // The picture stores B, G, R, A and the buffer R, G, B, A: column 300 comes back as R = 1, B =
    // 44.
    EXPECT_EQ(sourcePixel(0, 0), (std::array<int, 4>{0, 0, 0, 255}));
    EXPECT_EQ(sourcePixel(300, 17), (std::array<int, 4>{1, 17, 300 % 256, 255}));
    EXPECT_EQ(sourcePixel(639, 479), (std::array<int, 4>{2, 479 % 256, 639 % 256, 255}));

    captureSettings.isFront = 1;
    deliver(picture);
    // Column x now holds camera column 639 - x, so 300 shows 339 (R = 1, B = 83). Rows keep their
    // order, which the three values of y check.
    for (int y : {0, 200, 479}) {
        EXPECT_EQ(sourcePixel(0, y), (std::array<int, 4>{2, y % 256, 639 % 256, 255}))
            << "the leftmost column holds the camera's rightmost";
        EXPECT_EQ(sourcePixel(639, y), (std::array<int, 4>{0, y % 256, 0, 255}));
        EXPECT_EQ(sourcePixel(300, y), (std::array<int, 4>{1, y % 256, 339 % 256, 255}));
    }
}

// A camera without the preset delivers 640x480 into buffers of 1280x720: the
// picture lands at the bottom left and the rest stays as it was.
TEST_F(CaptureOutput, ASmallerPictureLandsAtTheBottomLeft) {
    captureSettings.Width = 1280;
    captureSettings.Height = 720;
    ASSERT_TRUE(allocateFrameBuffers());
    testsupport::RegisteredScreen registered(screen);
    deliver(codedPicture(640, 480));
    // The picture starts 720 - 480 = 240 rows down, so its last row, 479, falls on buffer row 719.
    EXPECT_EQ(sourcePixel(0, 240), (std::array<int, 4>{0, 0, 0, 255})) << "picture row 0";
    EXPECT_EQ(sourcePixel(639, 719), (std::array<int, 4>{2, 479 % 256, 639 % 256, 255}));
    EXPECT_EQ(sourcePixel(0, 239), (std::array<int, 4>{0, 0, 0, 0})) << "above the picture";
    EXPECT_EQ(sourcePixel(640, 719), (std::array<int, 4>{0, 0, 0, 0})) << "right of the picture";
}

TEST_F(CaptureOutput, ALargerPictureIsCutToTheBuffer) {
    ASSERT_TRUE(allocateFrameBuffers());
    testsupport::RegisteredScreen registered(screen);
    deliver(codedPicture(1280, 720));  // nothing may land past the buffer's end
    // The same bottom-left rule with a larger picture skips its first 720 - 480 = 240 rows and
    // drops the columns from 640 on.
    EXPECT_EQ(sourcePixel(0, 0), (std::array<int, 4>{0, 240 % 256, 0, 255})) << "picture row 240";
    EXPECT_EQ(sourcePixel(639, 479), (std::array<int, 4>{2, 719 % 256, 639 % 256, 255}));
    EXPECT_EQ(screen.handOffCount(), 1u);
}

TEST_F(CaptureOutput, SetsTheConnectionToTheScreensOrientation) {
    ASSERT_TRUE(allocateFrameBuffers());
    testsupport::RegisteredScreen registered(screen);
    screen.orientation = platform::VideoOrientationLandscapeLeft;
    deliver(codedPicture(64, 48));
    EXPECT_EQ(output.connection()->videoOrientation(), platform::VideoOrientationLandscapeLeft);
}

TEST_F(CaptureOutput, BeforeTheScreenRegistersFramesAreIngestedButGoNoFurther) {
    ASSERT_TRUE(allocateFrameBuffers());
    // A known value set by hand, so that the last check can tell that the frame left the
    // orientation alone.
    output.connection()->setVideoOrientation(platform::VideoOrientationLandscapeRight);
    deliver(codedPicture(640, 480));
    EXPECT_TRUE(sourceTouched());
    EXPECT_EQ(frameAccumulator().accumulatedFrames.load(), 1.0f);
    EXPECT_EQ(pipelineFlags.writingBusy, 0) << "nothing was handed on";
    EXPECT_EQ(output.connection()->videoOrientation(), platform::VideoOrientationLandscapeRight);
}

TEST_F(CaptureOutput, WithoutBuffersTheFrameIsDropped) {
    testsupport::RegisteredScreen registered(screen);
    // Both handles are empty here; the frame must still give its grabbing claim back.
    deliver(codedPicture(640, 480));
    EXPECT_EQ(screen.handOffCount(), 0u);
    EXPECT_EQ(frameAccumulator().accumulatedFrames.load(), 0.0f);
    EXPECT_EQ(pipelineFlags.grabbingBusy, 0);
}

// With drag shutter a frame that meets the previous frame's update still
// running joins the running sum but is not handed on.
TEST_F(CaptureOutput, ADragShutterFrameFindingTheUpdateBusyIsAddedButNotHandedOn) {
    captureSettings.isDragShutter = 1;
    ASSERT_TRUE(allocateFrameBuffers());
    testsupport::RegisteredScreen registered(screen);
    deliver(codedPicture(640, 480));
    // The first frame has to be finished before the claim is set by hand, or its own end could
    // clear it.
    ASSERT_TRUE(testsupport::waitUntilFrameWorkEnds());
    ASSERT_EQ(screen.handOffCount(), 1u);

    pipelineFlags.writingBusy = 1;  // an update is under way
    deliver(codedPicture(640, 480));
    EXPECT_EQ(frameAccumulator().accumulatedFrames.load(), 2.0f) << "added to the sum";
    EXPECT_EQ(screen.handOffCount(), 1u) << "not handed on";
    EXPECT_EQ(pipelineFlags.writingBusy, 1) << "the claim stays with the update under way";
    pipelineFlags.writingBusy = 0;
}

TEST_F(CaptureOutput, DragShutterHandsOnToAThreadOfItsOwnOtherwiseOnTheCallingQueue) {
    ASSERT_TRUE(allocateFrameBuffers());
    testsupport::RegisteredScreen registered(screen);
    deliver(codedPicture(64, 48));
    ASSERT_EQ(screen.handOffCount(), 1u);
    EXPECT_EQ(screen.handOffs()[0].thread, std::this_thread::get_id());

    // Buffers are replaced while no frame is at work: drain, release, change the setting,
    // allocate, and then let frames in again.
    ASSERT_TRUE(testsupport::drainFrameRoad());
    releaseFrameBuffers();
    captureSettings.isDragShutter = 1;
    ASSERT_TRUE(allocateFrameBuffers());
    testsupport::resumeFrameRoad();
    deliver(codedPicture(64, 48));
    ASSERT_TRUE(testsupport::waitUntilFrameWorkEnds());
    ASSERT_EQ(screen.handOffCount(), 2u);
    EXPECT_NE(screen.handOffs()[1].thread, std::this_thread::get_id());
}

}  // namespace
