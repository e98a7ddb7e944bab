/*
 * Rebuilds the frame road for another resolution, camera or drag-shutter value and checks buffers,
 * settings, session, flags and screen afterwards. Both kinds of rebuild raise the stop flags,
 * drain the frame work, then apply the new value and allocate buffers; the flags fall once frames
 * can be taken again. A resolution rebuild also stops the camera and makes a new session and
 * preview layer, while a shutter rebuild that finds memory keeps the session. The tests pass in
 * the drain's sleep function, which records the pauses and lets them look at the road in the
 * middle of a rebuild. Failing allocations drive the fallbacks to the previous value or to a
 * stopped camera.
 */
#include "app/capture/pipeline_rebuild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "app/capture/camera_capabilities.h"
#include "app/capture/frame_buffers.h"
#include "app/capture/pending_resolution.h"
#include "app/capture/video_grabber.h"
#include "engine/frame_accumulator.h"
#include "platform/qt_test_application.h"
#include "settings/capture_settings.h"
#include "settings/device_class.h"
#include "settings/pipeline_flags.h"
#include "support/allocation_failure.h"
#include "support/fake_main_screen.h"
#include "support/fake_rebuild_screen.h"
#include "support/frame_road.h"
#include "support/scene_samples.h"
#include "support/silent_camera.h"

namespace {

using platform::CaptureDevice;
using platform::CaptureDevicePositionBack;
using platform::CaptureDevicePositionFront;
using platform::SessionPreset;
using testsupport::kAllPresets;
using testsupport::kVgaOnly;
using testsupport::SilentCamera;
using Cameras = std::vector<std::shared_ptr<CaptureDevice>>;

bool allZero(const FrameBuffer& buffer) {
    return std::all_of(buffer.bytes(), buffer.bytes() + buffer.byteCount(), [](std::uint8_t b) { return b == 0; });
}

// A value other than 0, so that allZero after a rebuild shows that the old picture is gone.
void scribble(FrameBuffer& buffer) { std::fill(buffer.bytes(), buffer.bytes() + buffer.byteCount(), std::uint8_t{7}); }

std::shared_ptr<CaptureDevice> backCamera(const std::set<SessionPreset>& presets = kAllPresets) {
    return std::make_shared<SilentCamera>("back", CaptureDevicePositionBack, presets);
}
std::shared_ptr<CaptureDevice> frontCamera() {
    return std::make_shared<SilentCamera>("front", CaptureDevicePositionFront, kVgaOnly);
}

class PipelineRebuild : public testing::Test {
protected:
    void SetUp() override {
        testsupport::resetFrameRoad();
        frameAccumulator().release();
        isIPhone5 = 0;
        // These capabilities are process-wide; cleared here, they cannot carry the cameras of one
        // test into the next.
        supports720p = supports1080p = hasFrontCamera = frontSupports720p = 0;
        pendingResolution = {};
        captureSettings.isBlur = 0;  // finishing is not what these tests look at
        captureSettings.isSaturation = 0;
    }
    void TearDown() override {
        // Comes first, so that a failure still armed by a test that ended early cannot hit the
        // clean-up.
        allocation_failure::disarm();
        // The global pointer is emptied before the grabber it refers to is destroyed.
        videoGrabber = nullptr;
        grabber.reset();
        testsupport::resetFrameRoad();
        frameAccumulator().release();
        isIPhone5 = 0;
    }

    // As the start-up leaves things: buffers, a running session on the
    // cameras, its preview layer on the screen.
    void startCamera(Cameras cameras, int width = 640, int height = 480) {
        grabber = std::make_unique<iPhoneVideoGrabber>([cameras] { return cameras; });
        videoGrabber = grabber.get();
        // The size has to be set before the allocation, which reads it from the settings. A failed
        // ASSERT below ends this helper, not the test that called it.
        testsupport::setFrameSize(width, height);
        ASSERT_TRUE(allocateFrameBuffers());
        grabber->initCapture(24, width, height);
        screen.installPreviewLayer(grabber->previewLayer());
        // Forgets what the start-up itself caused, so that the tests compare the events of the
        // rebuild alone.
        screen.events.clear();
        screen.stopFlagsAtInstall.clear();
    }

    // Counts the pauses of the drain; a pipeline that never clears fails
    // the test instead of hanging it.
    DrainSleep countingSleep() {
        // No time is really spent. The list grows over all rebuilds of a test, and clearing both
        // flags after the 21st pause is what lets an endless drain return.
        return [this](double seconds) {
            sleeps.push_back(seconds);
            if (sleeps.size() > 20) {
                ADD_FAILURE() << "the drain does not end";
                pipelineFlags.grabbingBusy = 0;
                pipelineFlags.writingBusy = 0;
            }
        };
    }

    void deliver(const platform::SampleBuffer& sample) {
        grabber->captureOutput(output, sample, *output.connection());
    }

    // Not the opposite of stopFlagsClear: with just one of the two flags set both helpers return
    // false, so a half-changed pair fails whichever check is used.
    static bool stopFlagsSet() {
        return pipelineFlags.reconfiguring.load() != 0 && pipelineFlags.abortRequested.load() != 0;
    }
    static bool stopFlagsClear() {
        return pipelineFlags.reconfiguring.load() == 0 && pipelineFlags.abortRequested.load() == 0;
    }

    testsupport::FakeRebuildScreen screen;
    std::unique_ptr<iPhoneVideoGrabber> grabber;
    platform::VideoDataOutput output;
    std::vector<double> sleeps;
};

TEST_F(PipelineRebuild, DragShutterOnThenOffGivesTwoZeroFilledBuffersThenOne) {
    startCamera({backCamera()});
    // Holding the session lets the test tell at the end that it is the same object, not merely an
    // equal one.
    const auto session = grabber->captureSession();
    scribble(*sourceBuffer);  // a picture drawn before
    testing::internal::CaptureStderr();

    rebuildForShutter(true, screen, countingSleep());
    EXPECT_EQ(captureSettings.isDragShutter, 1);
    ASSERT_TRUE(sourceBuffer && destBuffer);
    EXPECT_NE(sourceBuffer, destBuffer);
    EXPECT_NE(sourceBuffer->bytes(), destBuffer->bytes());
    EXPECT_TRUE(allZero(*sourceBuffer));
    EXPECT_TRUE(allZero(*destBuffer));
    EXPECT_TRUE(stopFlagsClear());

    // Both buffers are dirtied again, so that the shared buffer has to be zero whichever of the
    // two it might have been made from.
    scribble(*sourceBuffer);
    scribble(*destBuffer);
    rebuildForShutter(false, screen, countingSleep());
    EXPECT_EQ(captureSettings.isDragShutter, 0);
    ASSERT_TRUE(sourceBuffer);
    EXPECT_EQ(sourceBuffer, destBuffer);
    EXPECT_TRUE(allZero(*sourceBuffer));
    EXPECT_TRUE(stopFlagsClear());

    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "nothing logged";
    EXPECT_TRUE(sleeps.empty()) << "an idle pipeline costs no sleep";
    EXPECT_TRUE(screen.events.empty()) << "no wait view, no alert, no new preview";
    EXPECT_EQ(grabber->captureSession(), session) << "the camera keeps running";
    EXPECT_TRUE(session->isRunning());
}

TEST_F(PipelineRebuild, HdOnACameraWithoutThePresetGivesHdBuffersAndA640x480Session) {
    startCamera({backCamera(kVgaOnly)});
    // A QPointer turns null when its object is deleted, so the last check proves that the old
    // layer is gone and not just taken off the screen.
    QPointer<platform::CaptureVideoPreviewLayer> oldLayer = screen.layer();
    // In order: width, height, isHD, isFullHD, isFront. The values wait here and reach
    // captureSettings during the rebuild.
    pendingResolution = {1280, 720, 1, 0, 0};
    testing::internal::CaptureStderr();

    rebuildForResolution(screen, countingSleep());

    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ReInit begin\nReInit end\n");
    EXPECT_TRUE(sleeps.empty()) << "an idle pipeline costs no sleep";
    ASSERT_TRUE(sourceBuffer);
    // The buffers follow the size asked for even though the camera cannot deliver it; its 640x480
    // pictures then fill just a part of them.
    EXPECT_EQ(sourceBuffer->width, 1280);
    EXPECT_EQ(sourceBuffer->height, 720);
    EXPECT_EQ(sourceBuffer->byteCount(), 1280u * 720u * 4u);
    EXPECT_EQ(sourceBuffer, destBuffer);
    EXPECT_EQ(captureSettings.Width, 1280);
    EXPECT_EQ(captureSettings.Height, 720);
    EXPECT_EQ(captureSettings.isHD, 0) << "the camera lacks the preset";
    EXPECT_EQ(captureSettings.isFullHD, 0);
    ASSERT_TRUE(grabber->captureSession());
    EXPECT_EQ(grabber->captureSession()->sessionPreset(), SessionPreset::Preset640x480);
    EXPECT_TRUE(grabber->captureSession()->isRunning());
    EXPECT_TRUE(stopFlagsClear());

    EXPECT_EQ(screen.events, (std::vector<std::string>{"install", "hide wait view"}));
    // The value was recorded at the moment of the install: the stop flags were still set then.
    EXPECT_EQ(screen.stopFlagsAtInstall, std::vector<bool>{true}) << "frames resume only once the layer is in place";
    EXPECT_EQ(screen.layer(), grabber->previewLayer());
    EXPECT_EQ(screen.layer()->session(), grabber->captureSession());
    EXPECT_TRUE(oldLayer.isNull()) << "the old layer was replaced";
}

TEST_F(PipelineRebuild, FrontCameraWithoutOneRunsTheBackCameraAndClearsIsFront) {
    const auto back = backCamera();
    startCamera({back});
    // Asks for the front camera, which the list lacks. The setting is put right to match the
    // camera that really runs.
    pendingResolution = {640, 480, 0, 0, 1};
    rebuildForResolution(screen, countingSleep());
    EXPECT_EQ(captureSettings.isFront, 0);
    EXPECT_EQ(hasFrontCamera, 0);
    EXPECT_EQ(grabber->captureSession()->device(), back);
    EXPECT_TRUE(grabber->captureSession()->isRunning());
    EXPECT_TRUE(stopFlagsClear());
    EXPECT_TRUE(sleeps.empty());
}

TEST_F(PipelineRebuild, FourInchPhoneLayoutFollowsTheNewWidth) {
    // Set before the camera starts, so that the first preview layer is laid out for this phone as
    // well.
    isIPhone5 = 1;
    startCamera({backCamera()});
    screen.orientation = 4;

    pendingResolution = {640, 480, 0, 0, 0};
    rebuildForResolution(screen, countingSleep());
    ASSERT_NE(screen.layer(), nullptr);
    // At 640x480 the layer covers x = 60 to 568 and the grid is shifted by 30; at 1280x720 below
    // both start at 0 and the layer takes the full 568.
    EXPECT_EQ(screen.layer()->frame(), QRect(60, 0, 508, 320));
    EXPECT_EQ(screen.grid()->geometry(), QRect(30, 0, 568, 320));
    EXPECT_EQ(screen.layer()->orientation(), 4);

    pendingResolution = {1280, 720, 1, 0, 0};
    rebuildForResolution(screen, countingSleep());
    EXPECT_EQ(screen.layer()->frame(), QRect(0, 0, 568, 320));
    EXPECT_EQ(screen.grid()->geometry().x(), 0);

    // One preview layer, at the bottom under the grid.
    const QObjectList children = screen.area().children();
    // Qt draws children in list order, so the last one lies on top. A layer left over from the
    // start-up or the first rebuild would show up as a third child.
    ASSERT_EQ(children.size(), 2);
    EXPECT_EQ(children.front(), screen.layer());
    EXPECT_EQ(children.back(), screen.grid());
}

// The rebuild holds the main thread while a frame is still being finished:
// the camera is stopped first, and the buffers and settings wait for the end
// of the frame's work.
TEST_F(PipelineRebuild, ReInitStopsTheCameraThenWaitsOneSecondAtATimeForTheFrameWork) {
    startCamera({backCamera()});
    const auto oldSession = grabber->captureSession();
    // Kept for comparing addresses only; the buffer is released during the rebuild, so the pointer
    // must not be followed afterwards.
    const FrameBuffer* const oldSource = sourceBuffer.get();
    pendingResolution = {1280, 720, 1, 0, 0};
    // Stands for a frame still being written. Nothing else clears it, so the drain lasts until the
    // sleep function below does.
    pipelineFlags.writingBusy = 1;

    // Runs inside the rebuild, between stopping the camera and touching the buffers, so these
    // checks see the state that a late frame would find.
    rebuildForResolution(screen, [&](double seconds) {
        sleeps.push_back(seconds);
        EXPECT_FALSE(oldSession->isRunning());
        EXPECT_TRUE(stopFlagsSet());
        EXPECT_EQ(sourceBuffer.get(), oldSource) << "released before the drain ended";
        EXPECT_EQ(captureSettings.Width, 640) << "applied before the drain ended";
        EXPECT_TRUE(screen.events.empty());
        // Cleared in the second pause, so that the drain has to look again after the first one and
        // ends with exactly two.
        if (sleeps.size() == 2) pipelineFlags.writingBusy = 0;
    });

    EXPECT_EQ(sleeps, (std::vector<double>{1.0, 1.0}));
    EXPECT_EQ(sourceBuffer->width, 1280);
    EXPECT_TRUE(stopFlagsClear());
}

struct DrainCase {
    const char* name;
    bool grabbing, writing;
    // The number of pauses after which both flags are clear; 0 means that they are clear from the
    // beginning.
    std::size_t clearsAfter;  // sleeps
};

class PipelineDrain : public testing::TestWithParam<DrainCase> {
protected:
    void TearDown() override {
        pipelineFlags.grabbingBusy = 0;
        pipelineFlags.writingBusy = 0;
    }
};

TEST_P(PipelineDrain, LooksAtOnceThenAfterEachSecondUntilBothBusyFlagsAreClear) {
    const DrainCase& c = GetParam();
    pipelineFlags.grabbingBusy = c.grabbing;
    pipelineFlags.writingBusy = c.writing;
    std::vector<double> sleeps;
    // With DrainCase Both, the first pause clears grabbingBusy alone and the second writingBusy,
    // so a drain that watched just one flag would stop too early or miss the other.
    drainPipeline([&](double seconds) {
        sleeps.push_back(seconds);
        // The two clear one after the other, the frame's work before its writing.
        if (sleeps.size() + 1 == c.clearsAfter) pipelineFlags.grabbingBusy = 0;
        if (sleeps.size() == c.clearsAfter) pipelineFlags.grabbingBusy = pipelineFlags.writingBusy = 0;
    });
    // For Idle the expected list is empty: the flags are looked at before the first pause, not
    // after it.
    EXPECT_EQ(sleeps, std::vector<double>(c.clearsAfter, 1.0));
}

INSTANTIATE_TEST_SUITE_P(Flags, PipelineDrain,
                         testing::Values(DrainCase{"Idle", false, false, 0}, DrainCase{"Grabbing", true, false, 1},
                                         DrainCase{"Writing", false, true, 3}, DrainCase{"Both", true, true, 2}),
                         [](const testing::TestParamInfo<DrainCase>& info) { return std::string(info.param.name); });

// Until the drain ends the switch's new value is not in force: frames are
// dropped, the engine keeps its layout, and the buffers stay as they were.
TEST_F(PipelineRebuild, WhileTheShutterRebuildWaitsTheNewValueIsNotInForce) {
    startCamera({backCamera()});
    testsupport::FakeMainScreen frameRoad(false);
    testsupport::RegisteredScreen registered(frameRoad);
    const auto samples = testsupport::sceneSampleBuffers(640, 480, 3);
    deliver(samples[0]);
    ASSERT_EQ(frameRoad.handOffCount(), 1u);
    // Three values per pixel, 921600 in all. With drag shutter off there is no separate working
    // buffer, and its absence marks the old layout in the checks below.
    ASSERT_EQ(frameAccumulator().accumulationLength, 640u * 480u * 3u);
    ASSERT_EQ(frameAccumulator().separateWorkingBuffer, nullptr);
    // A copy, because the buffer itself is replaced by the rebuild and the comparison during the
    // drain needs the first picture.
    const std::vector<std::uint8_t> drawn(sourceBuffer->bytes(), sourceBuffer->bytes() + sourceBuffer->byteCount());

    pipelineFlags.writingBusy = 1;  // the first frame's writing is still under way
    rebuildForShutter(true, screen, [&](double seconds) {
        sleeps.push_back(seconds);
        EXPECT_EQ(captureSettings.isDragShutter, 0);
        // A frame arriving in the middle of the drain. It must give back its grabbing claim when
        // it is refused, or the drain would need a second pause and the count below would not be
        // 1.
        deliver(samples[1]);
        EXPECT_EQ(frameRoad.handOffCount(), 1u) << "a frame was handed on during the drain";
        EXPECT_TRUE(std::equal(drawn.begin(), drawn.end(), sourceBuffer->bytes())) << "a frame was drawn";
        EXPECT_EQ(frameAccumulator().separateWorkingBuffer, nullptr) << "the engine changed its layout";
        EXPECT_EQ(sourceBuffer, destBuffer);
        pipelineFlags.writingBusy = 0;
    });
    EXPECT_EQ(sleeps.size(), 1u);
    EXPECT_EQ(captureSettings.isDragShutter, 1);

    // The next frame finds the new value and the engine takes its layout.
    deliver(samples[2]);
    // Drag shutter is on by now, so the hand-off comes from another thread and has to be waited
    // for.
    ASSERT_TRUE(testsupport::waitUntilFrameWorkEnds());
    EXPECT_EQ(frameRoad.handOffCount(), 2u);
    EXPECT_NE(frameAccumulator().separateWorkingBuffer, nullptr);
}

// Frames of 1920x1080 do not fit; 640x480 ones do. The previous size and
// camera come back, so that a later save stores them, and the camera runs.
TEST_F(PipelineRebuild, ANewSizeThatDoesNotFitKeepsTheCameraRunningAtThePreviousOne) {
    // Set before the start, since the session chooses its camera from this setting.
    captureSettings.isFront = 1;
    const auto front = frontCamera();
    startCamera({backCamera(), front});
    ASSERT_EQ(grabber->captureSession()->device(), front);
    // Changes size and camera together, so that the test can see both come back.
    pendingResolution = {1920, 1080, 1, 1, 0};
    testing::internal::CaptureStderr();

    // The limit lies between the two sizes: 1920 x 1080 x 4 = 8294400 bytes fail, while 640 x 480
    // x 4 = 1228800 bytes succeed.
    allocation_failure::failFromSize(5'000'000);
    rebuildForResolution(screen, countingSleep());
    allocation_failure::disarm();

    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("ReInit begin\n"), std::string::npos) << log;
    EXPECT_NE(log.find("ReInit end\n"), std::string::npos) << log;
    EXPECT_EQ(captureSettings.Width, 640);
    EXPECT_EQ(captureSettings.Height, 480);
    EXPECT_EQ(captureSettings.isHD, 0);
    EXPECT_EQ(captureSettings.isFullHD, 0);
    EXPECT_EQ(captureSettings.isFront, 1);
    ASSERT_TRUE(sourceBuffer);
    EXPECT_EQ(sourceBuffer->byteCount(), 640u * 480u * 4u);
    EXPECT_EQ(grabber->captureSession()->device(), front);
    EXPECT_EQ(grabber->captureSession()->sessionPreset(), SessionPreset::Preset640x480);
    EXPECT_TRUE(grabber->captureSession()->isRunning());
    EXPECT_TRUE(stopFlagsClear());
    // The alert comes last, once the camera runs again and the wait view no longer covers the
    // screen.
    EXPECT_EQ(screen.events, (std::vector<std::string>{"install", "hide wait view", "alert"}));
    ASSERT_EQ(screen.alerts.size(), 1u);
    EXPECT_EQ(screen.alerts[0].title, "Error");
    EXPECT_EQ(screen.alerts[0].message, "Not enough memory for frames of 1920x1080. The camera goes on at 640x480.");
}

// When not even the previous frames fit, the camera stays stopped and the
// stop flags set: no frame looks for the missing buffers. The next rebuild
// that fits brings the camera back.
TEST_F(PipelineRebuild, WhenNothingFitsTheCameraStaysStoppedUntilASizeFits) {
    startCamera({backCamera()});
    const auto oldSession = grabber->captureSession();
    testsupport::FakeMainScreen frameRoad(false);
    testsupport::RegisteredScreen registered(frameRoad);
    pendingResolution = {1280, 720, 1, 0, 0};

    // Below the 1228800 bytes of a 640x480 buffer, so the new size fails and the fallback to the
    // previous one fails too.
    allocation_failure::failFromSize(1'000'000);
    rebuildForResolution(screen, countingSleep());
    allocation_failure::disarm();

    EXPECT_FALSE(sourceBuffer);
    EXPECT_FALSE(destBuffer);
    EXPECT_FALSE(oldSession->isRunning());
    // The stopped session stays with the grabber, and no layer is installed because no new session
    // was made.
    EXPECT_EQ(grabber->captureSession(), oldSession) << "no new session";
    EXPECT_TRUE(stopFlagsSet());
    EXPECT_EQ(captureSettings.Width, 640) << "what the store holds";
    EXPECT_EQ(captureSettings.isHD, 0);
    EXPECT_EQ(screen.events, (std::vector<std::string>{"hide wait view", "alert"}));
    ASSERT_EQ(screen.alerts.size(), 1u);
    EXPECT_EQ(screen.alerts[0].message,
              "Not enough memory for frames of 1280x720. The camera is stopped; choose a smaller resolution in the "
              "options.");

    // A frame still on its way is dropped at the gate.
    deliver(testsupport::sceneSampleBuffers(640, 480, 1)[0]);
    // The gate refuses the frame on the stop flags before the empty buffer handles matter, and the
    // grabbing claim is returned.
    EXPECT_EQ(frameRoad.handOffCount(), 0u);
    EXPECT_EQ(pipelineFlags.grabbingBusy, 0);

    screen.events.clear();
    // This rebuild starts from a stopped camera, empty handles and stop flags already set, and has
    // to recover from all three.
    pendingResolution = {640, 480, 0, 0, 0};
    rebuildForResolution(screen, countingSleep());
    ASSERT_TRUE(sourceBuffer);
    EXPECT_EQ(sourceBuffer->byteCount(), 640u * 480u * 4u);
    EXPECT_TRUE(grabber->captureSession()->isRunning());
    EXPECT_TRUE(stopFlagsClear());
    EXPECT_EQ(screen.events, (std::vector<std::string>{"install", "hide wait view"}));
}

// Whichever buffer of the new value fails, the old value comes back with its
// buffers and the camera goes on.
class DragShutterSwitch : public PipelineRebuild, public testing::WithParamInterface<bool> {};

TEST_P(DragShutterSwitch, BuffersThatDoNotFitKeepThePreviousValue) {
    const bool from = GetParam(), to = !from;
    // Set before startCamera, so that the first buffers already have the layout of the value to be
    // kept.
    captureSettings.isDragShutter = from;
    startCamera({backCamera()});
    const std::string kept = std::string("Not enough memory to switch drag shutter at 640x480. Drag shutter stays ") +
                             (from ? "on." : "off.");
    std::size_t failingRuns = 0;
    for (std::size_t n = 1;; ++n) {
        SCOPED_TRACE("failure at allocation " + std::to_string(n));
        screen.alerts.clear();
        // Fails one allocation and lets the later ones through, which is what allows the rebuild
        // to get the previous layout back.
        allocation_failure::failNth(n);
        rebuildForShutter(to, screen, countingSleep());
        allocation_failure::disarm();
        EXPECT_TRUE(stopFlagsClear());
        ASSERT_TRUE(sourceBuffer && destBuffer);
        EXPECT_TRUE(grabber->captureSession()->isRunning());
        // No alert means that n lies beyond the allocations of the switch, so the new value is in
        // force and the search is over.
        if (screen.alerts.empty()) {
            EXPECT_EQ(captureSettings.isDragShutter, to ? 1 : 0);
            EXPECT_EQ(sourceBuffer != destBuffer, to);
            break;
        }
        ++failingRuns;
        EXPECT_EQ(captureSettings.isDragShutter, from ? 1 : 0);
        // The layout has to match the kept value: two buffers when coming from on, one shared
        // buffer when coming from off.
        EXPECT_EQ(sourceBuffer != destBuffer, from);
        EXPECT_EQ(screen.alerts[0].message, kept);
        // Back to where this run started.
        rebuildForShutter(from, screen, countingSleep());
    }
    // Switching on needs two buffers and so at least two failing runs; switching off needs one
    // buffer.
    EXPECT_GE(failingRuns, to ? 2u : 1u) << "each buffer was allocated";
}

INSTANTIATE_TEST_SUITE_P(FromOffAndFromOn, DragShutterSwitch, testing::Bool());

TEST_F(PipelineRebuild, DragShutterWithNoMemoryForFramesStopsTheCamera) {
    startCamera({backCamera()});
    // Unlike a single failure, this limit also refuses the buffer of the previous value, so there
    // is nothing to go back to.
    allocation_failure::failFromSize(1'000'000);
    rebuildForShutter(true, screen, countingSleep());
    allocation_failure::disarm();
    EXPECT_EQ(captureSettings.isDragShutter, 0);
    EXPECT_FALSE(sourceBuffer);
    EXPECT_FALSE(grabber->captureSession()->isRunning());
    EXPECT_TRUE(stopFlagsSet());
    ASSERT_EQ(screen.alerts.size(), 1u);
    // The text is that of a failed resolution, not of a failed switch, since it is the camera that
    // has stopped.
    EXPECT_EQ(screen.alerts[0].message,
              "Not enough memory for frames of 640x480. The camera is stopped; choose a smaller resolution in the "
              "options.");
}

// A failure that the rebuild does not foresee leaves the road stopped, not
// half rebuilt, and the screen uncovered.
TEST_F(PipelineRebuild, AFailingCameraListLeavesTheRoadStoppedAndTheUserTold) {
    bool failing = false;
    const auto back = backCamera();
    // Made by hand instead of with startCamera, because the list has to work for initCapture and
    // throw later, in the rebuild. The flag is captured by reference for that.
    grabber = std::make_unique<iPhoneVideoGrabber>([&failing, back] {
        if (failing) throw std::runtime_error("camera list unreadable");
        return Cameras{back};
    });
    videoGrabber = grabber.get();
    ASSERT_TRUE(allocateFrameBuffers());
    grabber->initCapture(24, 640, 480);
    failing = true;
    pendingResolution = {1280, 720, 1, 0, 0};
    testing::internal::CaptureStderr();

    rebuildForResolution(screen, countingSleep());

    const std::string log = testing::internal::GetCapturedStderr();
    // The text of the exception reaches the log, and the exception itself does not leave the
    // rebuild.
    EXPECT_NE(log.find("ReInit: camera list unreadable"), std::string::npos) << log;
    EXPECT_TRUE(stopFlagsSet());
    EXPECT_FALSE(grabber->captureSession()->isRunning());
    // No install: the failure came before a new layer existed. The wait view is still taken away
    // and the user alerted.
    EXPECT_EQ(screen.events, (std::vector<std::string>{"hide wait view", "alert"}));
    videoGrabber = nullptr;
    grabber.reset();  // its camera list refers to this test's flag
}

}  // namespace
