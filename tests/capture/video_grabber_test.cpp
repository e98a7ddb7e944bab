/*
 * Checks how a grabber turns a requested picture size and the global capture settings into a
 * running session, and how it locks and unlocks the controls of its camera. The grabber gets its
 * cameras from a callback, so each test hands it fakes with chosen presets and modes. Where a
 * session is needed, initCapture comes first: it picks camera and preset, writes the outcome to
 * the support switches and captureSettings, and sets frames flowing. The switches are globals that
 * outlive a test, so the fixture zeroes them beforehand, and a test that starts a session stops it
 * at its end.
 */
#include "app/capture/video_grabber.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <map>
#include <set>

#include "app/capture/camera_capabilities.h"
#include "platform/qt_test_application.h"
#include "settings/capture_settings.h"
#include "support/fake_main_screen.h"
#include "support/frame_road.h"

namespace {

using namespace platform;

// A camera with the presets and modes it is given, turning out grey pictures.
class FakeCamera : public CaptureDevice {
public:
    FakeCamera(std::string name, CaptureDevicePosition position, std::set<SessionPreset> presets)
        : CaptureDevice(name, name), presets_(std::move(presets)) {
        setPosition(position);
    }

    // Modes by number for each control: 0 is locked, 1 automatic, 2 continuous. A test narrows a
    // set by assigning a new one to its key. The key itself has to stay, since isModeSupported
    // looks it up with at(), which throws when there is no entry; a control without modes needs an
    // empty set.
    std::map<CaptureControl, std::set<int>> modes{{CaptureControl::Focus, {0, 1, 2}},
                                                   {CaptureControl::Exposure, {0, 1, 2}},
                                                   {CaptureControl::WhiteBalance, {0, 1, 2}}};
    // Stays 0 until a source is opened. Atomic, so that a test may read it while the capture is
    // running, whichever thread opens the source.
    std::atomic<int> openedWidth{0};

    bool supportsSessionPreset(SessionPreset preset) const override { return presets_.count(preset) != 0; }

    // Notes the width that the session really asks for, which may differ from the one given to
    // initCapture. The frame rate is ignored: the pace comes from Source::next.
    std::unique_ptr<FrameSource> openSource(int width, int height, double, std::shared_ptr<ImageBufferPool> pool,
                                            const std::atomic<bool>&, std::string&) override {
        openedWidth = width;
        return std::make_unique<Source>(width, height, std::move(pool));
    }

protected:
    bool isModeSupported(CaptureControl control, int mode) const override { return modes.at(control).count(mode) != 0; }

private:
    struct Source : FrameSource {
        Source(int w, int h, std::shared_ptr<ImageBufferPool> p) : w(w), h(h), pool(std::move(p)) {}
        // Waits about 10 ms before each picture, so at most some 100 come per second whatever rate
        // was requested. The wait ends early when stop is set, and Stopped is then returned
        // without touching frame, which lets stopCapture finish promptly.
        Result next(std::shared_ptr<ImageBuffer>& frame, const std::atomic<bool>& stop, std::string&) override {
            if (!sleepUntilUnlessStopped(steadySeconds() + 0.01, stop)) return Result::Stopped;
            frame = pool->take(w, h);
            // Fills bytesPerRow times h rather than width times h, so any padding at the row ends
            // is grey as well and no byte of a reused buffer shows through.
            std::fill(frame->mutableBytes(), frame->mutableBytes() + static_cast<std::size_t>(frame->bytesPerRow()) * h,
                      std::uint8_t{128});
            return Result::Frame;
        }
        int w, h;
        std::shared_ptr<ImageBufferPool> pool;
    };
    std::set<SessionPreset> presets_;
};

// The smallest choice: a request for 1280x720 or more has to fall back to 640x480 on a camera with
// this set.
const std::set<SessionPreset> kVgaOnly{SessionPreset::Preset640x480};
const std::set<SessionPreset> kAllPresets{SessionPreset::Preset640x480, SessionPreset::Preset1280x720,
                                          SessionPreset::Preset1920x1080};

class VideoGrabber : public testing::Test {
protected:
    // A leftover 1 would distort later tests, above all in frontSupports720p, which initCapture
    // leaves alone when there is no front camera.
    void SetUp() override {
        testsupport::resetFrameRoad();
        supports720p = supports1080p = hasFrontCamera = frontSupports720p = 0;
    }
    void TearDown() override { testsupport::resetFrameRoad(); }

    // The callback holds its own copy of the list, so the cameras live at least as long as the
    // callback does and it can be called again on a rebuild.
    iPhoneVideoGrabber grabberOf(std::vector<std::shared_ptr<CaptureDevice>> devices) {
        return iPhoneVideoGrabber([devices] { return devices; });
    }
};

// The size in use and the size asked for part ways here: the grabber reports 640x480 and isHD
// drops from 1 to 0, while captureSettings keeps 1280x720.
TEST_F(VideoGrabber, HdOnACameraWithout720pRunsAt640x480AndKeepsTheRequestedSize) {
    auto back = std::make_shared<FakeCamera>("back", CaptureDevicePositionBack, kVgaOnly);
    iPhoneVideoGrabber grabber([back] { return std::vector<std::shared_ptr<CaptureDevice>>{back}; });
    captureSettings.isHD = 1;
    grabber.initCapture(24, 1280, 720);

    EXPECT_TRUE(grabber.bInitCalled());
    EXPECT_EQ(grabber.width(), 640);
    EXPECT_EQ(grabber.height(), 480);
    EXPECT_EQ(captureSettings.isHD, 0);
    EXPECT_EQ(captureSettings.isFullHD, 0);
    EXPECT_EQ(captureSettings.Width, 1280);
    EXPECT_EQ(captureSettings.Height, 720);
    EXPECT_EQ(supports720p, 0);
    EXPECT_EQ(supports1080p, 0);
    EXPECT_EQ(hasFrontCamera, 0);
    ASSERT_TRUE(grabber.captureSession());
    EXPECT_EQ(grabber.captureSession()->sessionPreset(), SessionPreset::Preset640x480);
    EXPECT_EQ(grabber.captureSession()->device(), back);
    EXPECT_TRUE(grabber.captureSession()->isRunning());
    ASSERT_NE(grabber.previewLayer(), nullptr);
    EXPECT_EQ(grabber.previewLayer()->session(), grabber.captureSession());

    // Frames reach the grabber: each one updates the next-frame label.
    testsupport::FakeMainScreen screen;
    testsupport::RegisteredScreen registered(screen);
    // Waits for three label updates rather than one, which shows a continuing stream. By then the
    // source must have been opened, so openedWidth can be checked next.
    EXPECT_TRUE(testsupport::runUntil([&] { return screen.nextFrameTexts().size() >= 3; }));
    EXPECT_EQ(back->openedWidth, 640);
    grabber.stopCapture();
    // Stopping keeps the session object: captureSession() still returns it, just no longer
    // running.
    EXPECT_FALSE(grabber.captureSession()->isRunning());
}

// Full HD counts as HD too, so 1920x1080 sets isHD as well as isFullHD.
TEST_F(VideoGrabber, FullHdOnACameraThatHasItSetsBothResolutionSwitches) {
    auto back = std::make_shared<FakeCamera>("back", CaptureDevicePositionBack, kAllPresets);
    auto grabber = grabberOf({back});
    grabber.initCapture(24, 1920, 1080);
    EXPECT_EQ(grabber.captureSession()->sessionPreset(), SessionPreset::Preset1920x1080);
    EXPECT_EQ(grabber.width(), 1920);
    EXPECT_EQ(captureSettings.isHD, 1);
    EXPECT_EQ(captureSettings.isFullHD, 1);
    EXPECT_EQ(supports720p, 1);
    EXPECT_EQ(supports1080p, 1);
    grabber.stopCapture();
}

TEST_F(VideoGrabber, FrontCameraAskedForButMissingFallsBackToTheBackOne) {
    auto back = std::make_shared<FakeCamera>("back", CaptureDevicePositionBack, kAllPresets);
    auto grabber = grabberOf({back});
    // Set to a value that initCapture would not produce without a front camera, so the check below
    // can tell "not written" from "written as 0".
    frontSupports720p = 1;  // from an earlier build
    captureSettings.isFront = 1;
    grabber.initCapture(24, 640, 480);
    EXPECT_EQ(captureSettings.isFront, 0);
    EXPECT_EQ(hasFrontCamera, 0);
    EXPECT_EQ(frontSupports720p, 1) << "left as it was";
    EXPECT_EQ(grabber.captureSession()->device(), back);
    grabber.stopCapture();
}

// Device and preset are chosen separately. The front camera has 720p, yet the session runs at
// 640x480, because the back camera, the default one, lacks it.
TEST_F(VideoGrabber, FrontCameraIsUsedWhenThereIsOneWithThePresetsOfTheBackCamera) {
    auto back = std::make_shared<FakeCamera>("back", CaptureDevicePositionBack, kVgaOnly);
    auto front = std::make_shared<FakeCamera>("front", CaptureDevicePositionFront, kAllPresets);
    auto grabber = grabberOf({back, front});
    captureSettings.isFront = 1;
    grabber.initCapture(24, 1280, 720);
    EXPECT_EQ(captureSettings.isFront, 1);
    EXPECT_EQ(hasFrontCamera, 1);
    EXPECT_EQ(frontSupports720p, 1);
    EXPECT_EQ(supports720p, 0) << "the default camera decides the presets";
    EXPECT_EQ(grabber.captureSession()->device(), front);
    EXPECT_EQ(grabber.captureSession()->sessionPreset(), SessionPreset::Preset640x480);
    EXPECT_EQ(grabber.cameraWithPosition(CaptureDevicePositionFront), front);
    EXPECT_EQ(grabber.cameraWithPosition(CaptureDevicePositionUnspecified), nullptr);
    grabber.stopCapture();
}

// A rebuild stops the old session before the new one runs, and deletes a
// preview layer that no screen took; one that a screen took is the screen's.
TEST_F(VideoGrabber, ARebuildReplacesSessionAndPreviewLayer) {
    auto back = std::make_shared<FakeCamera>("back", CaptureDevicePositionBack, kAllPresets);
    auto grabber = grabberOf({back});
    grabber.initCapture(24, 640, 480);
    // Keeping a reference to the old session allows its state to be read after the replacement,
    // and rules out that the new session gets the same address.
    const auto firstSession = grabber.captureSession();
    // A QPointer turns null when its object is deleted, so it can be asked about a layer that may
    // be gone; a plain pointer would dangle.
    QPointer<CaptureVideoPreviewLayer> untaken = grabber.previewLayer();
    grabber.initCapture(24, 1280, 720);
    EXPECT_FALSE(firstSession->isRunning());
    EXPECT_NE(grabber.captureSession(), firstSession);
    EXPECT_TRUE(untaken.isNull()) << "nobody else owned it";

    QWidget screen;
    QPointer<CaptureVideoPreviewLayer> taken = grabber.previewLayer();
    // Giving the layer a parent is what marks it as taken. From then on the widget deletes it, and
    // a second deletion by the grabber would be an error.
    taken->setParent(&screen);
    grabber.initCapture(24, 640, 480);
    EXPECT_FALSE(taken.isNull()) << "the screen replaces it itself";
    EXPECT_NE(grabber.previewLayer(), taken.data());
    grabber.stopCapture();
}

// The first half relies on isLockExposure being unset when the test begins: exposure then stays
// continuous while the other two controls lock. Setting it and locking again brings exposure in
// without a new initCapture.
TEST_F(VideoGrabber, LockingWithTheDefaultsLocksFocusAndWhiteBalanceAndLeavesExposureAutomatic) {
    auto back = std::make_shared<FakeCamera>("back", CaptureDevicePositionBack, kVgaOnly);
    auto grabber = grabberOf({back});
    grabber.initCapture(24, 640, 480);
    grabber.lockExposureAndFocus();
    EXPECT_EQ(back->focusMode(), FocusModeLocked);
    EXPECT_EQ(back->whiteBalanceMode(), WhiteBalanceModeLocked);
    EXPECT_EQ(back->exposureMode(), ExposureModeContinuousAutoExposure);
    EXPECT_FALSE(back->isLockedForConfiguration()) << "the configuration lock is given back";

    captureSettings.isLockExposure = 1;
    grabber.lockExposureAndFocus();
    EXPECT_EQ(back->exposureMode(), ExposureModeLocked);
    grabber.stopCapture();
}

TEST_F(VideoGrabber, LockingSkipsWhatTheCameraCannotLock) {
    auto back = std::make_shared<FakeCamera>("back", CaptureDevicePositionBack, kVgaOnly);
    // Mode 0, locked, is missing. Focus must stay continuous, and white balance must still lock:
    // one control that cannot follow does not hold up the others.
    back->modes[CaptureControl::Focus] = {1, 2};
    auto grabber = grabberOf({back});
    grabber.initCapture(24, 640, 480);
    grabber.lockExposureAndFocus();
    EXPECT_EQ(back->focusMode(), FocusModeContinuousAutoFocus);
    EXPECT_EQ(back->whiteBalanceMode(), WhiteBalanceModeLocked);
    grabber.stopCapture();
}

// Locking first puts all three controls at 0. Unlocking then takes focus to 2, exposure to 1 as
// its set has no 2, and leaves white balance at 0 as its set has neither.
TEST_F(VideoGrabber, UnlockingEndsInContinuousWhereThereIsItElseInAutomatic) {
    auto back = std::make_shared<FakeCamera>("back", CaptureDevicePositionBack, kVgaOnly);
    back->modes[CaptureControl::Exposure] = {0, 1};  // no continuous exposure
    back->modes[CaptureControl::WhiteBalance] = {0};  // nothing automatic
    auto grabber = grabberOf({back});
    grabber.initCapture(24, 640, 480);
    captureSettings.isLockExposure = 1;
    grabber.lockExposureAndFocus();
    grabber.unlockExposureAndFocus();
    EXPECT_EQ(back->focusMode(), FocusModeContinuousAutoFocus);
    EXPECT_EQ(back->exposureMode(), ExposureModeAutoExpose);
    EXPECT_EQ(back->whiteBalanceMode(), WhiteBalanceModeLocked) << "unchanged";
    EXPECT_FALSE(back->isLockedForConfiguration());
    grabber.stopCapture();
}

// No initCapture here, so there is no session or camera to act on; the calls must return quietly
// and must not mark the grabber as initialised.
TEST_F(VideoGrabber, WithoutASessionLockingAndStoppingDoNothing) {
    iPhoneVideoGrabber grabber([] { return std::vector<std::shared_ptr<CaptureDevice>>{}; });
    grabber.lockExposureAndFocus();
    grabber.unlockExposureAndFocus();
    grabber.stopCapture();
    EXPECT_FALSE(grabber.bInitCalled());
    EXPECT_EQ(grabber.previewLayer(), nullptr);
}

}  // namespace
