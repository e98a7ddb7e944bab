/*
 * Runs capture sessions from camera to delegate and checks what arrives. A session reads pictures
 * from a camera on its own thread, and the output passes them to a delegate on a serial queue,
 * subject to a rate bound and a rule for late frames. Recorder is the delegate that notes each
 * frame, Rig wires a session together, and FakeCamera supplies pictures, failures and exceptions
 * on demand. The last tests cover settings, the device list and the preview layer.
 */
#include "platform/capture/capture_session.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/capture/builtin_camera.h"
#include "platform/capture/camera_lineup.h"
#include "platform/capture/capture_preview_layer.h"
#include "platform/capture/webcam_camera.h"
#include "support/stderr_capture.h"
#include "support/wait_until.h"

namespace {

using namespace platform;
using Clock = std::chrono::steady_clock;

void waitFor(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// Keeps what the delegate saw; optionally takes its time over each frame.
class Recorder : public SampleBufferDelegate {
public:
    // What one callback saw, copied out so that the test thread can check it after the picture has
    // gone back to the pool.
    struct Seen {
        int width, height, bytesPerRow;
        uint64_t frameNumber;
        double time;
        // lockedRead is true when the address was null before the recorder took its lock; onQueue
        // is true when the callback ran on the expected queue.
        bool opaque, lockedRead, onQueue;
        // Set only when the recorder was told to keep images; otherwise null.
        std::shared_ptr<ImageBuffer> image;
    };

    explicit Recorder(double busySeconds = 0, bool keepImages = false) : busy_(busySeconds), keep_(keepImages) {}
    // Filled in by Rig before the session starts. While it is null, onQueue is recorded as false.
    SerialQueue* queue = nullptr;
    // Set by the test once stopRunning has returned; callbacks that begin after that are counted
    // in afterStop.
    std::atomic<bool> stopped{false};
    std::atomic<int> afterStop{0};
    // Number of callbacks under way. A callback that finds it above zero on entry sets overlapped,
    // since deliveries must come one at a time.
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    // Runs on the delivery queue before the frame is recorded, so a frame for which it throws
    // never appears in seen().
    std::function<void(CaptureConnection&)> onFrame;

    void captureOutput(VideoDataOutput&, const SampleBuffer& sample, CaptureConnection& connection) override {
        if (stopped.load()) afterStop.fetch_add(1);
        if (inside.fetch_add(1) != 0) overlapped = true;
        ImageBuffer* image = sample.imageBuffer();
        // The address is read here before locking, on purpose, to show that it is null until then.
        Seen seen{image->width(), image->height(), image->bytesPerRow(), sample.frameNumber(),
                  sample.presentationTime(), true, image->baseAddress() == nullptr, queue && queue->isCurrent(), nullptr};
        image->lockBaseAddress();
        const uint8_t* base = image->baseAddress();
        // Samples every seventh row and fifth column, enough to find missing alpha without slowing
        // the delegate much at 1920x1080.
        for (int y = 0; y < image->height() && seen.opaque; y += 7) {
            for (int x = 0; x < image->width(); x += 5) {
                if (base[static_cast<std::size_t>(y) * image->bytesPerRow() + x * 4 + 3] != 255) seen.opaque = false;
            }
        }
        image->unlockBaseAddress();
        // Holding the picture keeps it out of the pool, so later frames cannot overwrite it before
        // the test compares it.
        if (keep_) seen.image = sample.retainedImageBuffer();
        if (onFrame) onFrame(connection);
        {
            // Frames are added on the queue's thread while the test thread counts and copies them.
            std::lock_guard lock(mutex_);
            seen_.push_back(std::move(seen));
        }
        // Comes after the frame is recorded, so a test that waits for a frame to be counted can
        // still catch the delegate at work.
        if (busy_ > 0) waitFor(busy_);
        inside.fetch_sub(1);
    }

    // Returns a copy, so the caller can go through it without the lock while frames keep coming.
    std::vector<Seen> seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    std::size_t count() {
        std::lock_guard lock(mutex_);
        return seen_.size();
    }
    bool waitForFrames(std::size_t n) {
        return testsupport::waitUntil([&] { return count() >= n; });
    }

private:
    double busy_;
    bool keep_;
    std::mutex mutex_;
    std::vector<Seen> seen_;
};

// A session as the grabber builds one: camera, preset, BGRA output with late
// frames discarded and a minimum frame duration, delegate on "cameraQueue".
struct Rig {
    std::shared_ptr<SerialQueue> queue = std::make_shared<SerialQueue>("cameraQueue");
    std::shared_ptr<CaptureSession> session = std::make_shared<CaptureSession>();
    std::shared_ptr<VideoDataOutput> output = std::make_shared<VideoDataOutput>();

    // The output is given a plain pointer to the recorder, so a test must declare its Recorder
    // before its Rig for the recorder to outlive the session.
    Rig(std::shared_ptr<CaptureDevice> camera, SessionPreset preset, Recorder& recorder, int fps = 24) {
        recorder.queue = queue.get();
        session->beginConfiguration();
        session->setSessionPreset(preset);
        // EXPECT rather than ASSERT, because GoogleTest's fatal assertions return from the
        // function and cannot be used in a constructor.
        EXPECT_TRUE(output->setVideoSettings(PixelFormatType32BGRA));
        output->setAlwaysDiscardsLateVideoFrames(true);
        // The duration is the fraction 1 / fps seconds, which bounds delivery to about fps frames
        // per second.
        output->setMinFrameDuration(1, fps);
        output->setSampleBufferDelegate(&recorder, queue);
        session->addInput(CaptureDeviceInput::deviceInputWithDevice(std::move(camera)));
        session->addOutput(output);
        session->commitConfiguration();
    }
};

}  // namespace
namespace platform {
// Must stand in the enum's own namespace, because GoogleTest finds PrintTo by argument-dependent
// lookup.
void PrintTo(SessionPreset p, std::ostream* os) { *os << presetWidth(p) << "x" << presetHeight(p); }
}  // namespace platform
namespace {

class BuiltInPresets : public testing::TestWithParam<SessionPreset> {};

TEST_P(BuiltInPresets, FramesComeAtThePresetSizeAsPaddedOpaqueBGRAOnTheQueue) {
    const SessionPreset preset = GetParam();
    auto camera = makeBuiltInCamera();
    EXPECT_TRUE(camera->supportsSessionPreset(preset));
    // Keeps the images, because the first and last pictures are compared after the session has
    // stopped.
    Recorder recorder(0, true);
    Rig rig(camera, preset, recorder);
    rig.session->startRunning();
    ASSERT_TRUE(recorder.waitForFrames(3));
    rig.session->stopRunning();
    const auto seen = recorder.seen();
    for (const auto& s : seen) {
        EXPECT_EQ(s.width, presetWidth(preset));
        EXPECT_EQ(s.height, presetHeight(preset));
        EXPECT_GT(s.bytesPerRow, s.width * 4) << "rows are padded";
        EXPECT_TRUE(s.opaque);
        EXPECT_TRUE(s.lockedRead) << "the address is null until locked";
        EXPECT_TRUE(s.onQueue);
    }
    // A detailed picture that moves: many colours, and frames that differ.
    const ImageBuffer& first = *seen.front().image;
    const ImageBuffer& last = *seen.back().image;
    // The addresses are null outside a lock, and both pictures are read in the same loop.
    first.lockBaseAddress();
    last.lockBaseAddress();
    std::set<uint32_t> colours;
    std::size_t differing = 0;
    for (int y = 0; y < first.height(); y += 3) {
        for (int x = 0; x < first.width(); x += 3) {
            // One offset serves both pictures, as they have the same preset size and row length.
            const std::size_t at = static_cast<std::size_t>(y) * first.bytesPerRow() + x * 4;
            uint32_t a, b;
            std::memcpy(&a, first.baseAddress() + at, 4);
            std::memcpy(&b, last.baseAddress() + at, 4);
            // At 640x480, steps of 3 give 214 * 160 = 34240 samples, from which more than 500
            // distinct colours must come. A flat or nearly flat test picture would fail.
            colours.insert(a);
            differing += a != b;
        }
    }
    first.unlockBaseAddress();
    last.unlockBaseAddress();
    EXPECT_GT(colours.size(), 500u);
    EXPECT_GT(differing, 20u);
}

INSTANTIATE_TEST_SUITE_P(AllPresets, BuiltInPresets,
                         testing::Values(SessionPreset::Preset640x480, SessionPreset::Preset1280x720,
                                         SessionPreset::Preset1920x1080));

// A camera that turns out pictures as fast as asked, or fails after a few.
class FakeCamera : public CaptureDevice {
public:
    // A negative failAfter never fails, 0 fails on opening, and a positive number gives that many
    // pictures before reading fails. throwAt is the index, from 0, of the picture whose reading
    // throws; -1 means none.
    FakeCamera(double period, int failAfter = -1, int throwAt = -1)
        : CaptureDevice("fake", "Fake camera"), period_(period), failAfter_(failAfter), throwAt_(throwAt) {}
    // Offers a single preset, so tests that use this camera have to ask for 640x480.
    bool supportsSessionPreset(SessionPreset preset) const override { return preset == SessionPreset::Preset640x480; }
    std::atomic<int> opened{0};

    std::unique_ptr<FrameSource> openSource(int width, int height, double, std::shared_ptr<ImageBufferPool> pool,
                                            const std::atomic<bool>&, std::string& failure) override {
        opened.fetch_add(1);
        // Failing to open is reported by a null source together with a reason, which the session
        // is expected to log.
        if (failAfter_ == 0) {
            failure = "the device is busy";
            return nullptr;
        }
        return std::make_unique<Source>(width, height, period_, failAfter_, throwAt_, std::move(pool));
    }

private:
    struct Source : FrameSource {
        Source(int w, int h, double period, int failAfter, int throwAt, std::shared_ptr<ImageBufferPool> pool)
            : w(w), h(h), period(period), left(failAfter), throwAt(throwAt), pool(std::move(pool)) {}
        Result next(std::shared_ptr<ImageBuffer>& frame, const std::atomic<bool>& stop, std::string& failure) override {
            // Checked before the countdown: with failAfter 3, three calls give frames and the
            // fourth reports the failure.
            if (left == 0) {
                failure = "unplugged";
                return Result::Failed;
            }
            // A negative count is left alone and so never reaches zero.
            if (left > 0) --left;
            // The wait ends early when the session stops, so stopRunning does not have to sit out
            // a whole period.
            if (!sleepUntilUnlessStopped(steadySeconds() + period, stop)) return Result::Stopped;
            // The counter goes up even when this throws, so it happens once and the next call
            // carries on with the following picture.
            if (made++ == throwAt) throw std::bad_alloc();  // no memory for this picture
            // The pixels are left as the pool gave them, so tests with this camera must not judge
            // the picture's content.
            frame = pool->take(w, h);
            return Result::Frame;
        }
        int w, h;
        double period;
        int left;
        int throwAt;
        int made = 0;
        std::shared_ptr<ImageBufferPool> pool;
    };
    double period_;
    int failAfter_;
    int throwAt_;
};

struct RateCase {
    int fps;
    double cameraPeriod;
};

void PrintTo(const RateCase& c, std::ostream* os) { *os << c.fps << " fps bound, camera every " << c.cameraPeriod << " s"; }

class MinFrameDuration : public testing::TestWithParam<RateCase> {};

TEST_P(MinFrameDuration, BoundsTheRateOfDeliveredFrames) {
    const RateCase c = GetParam();
    Recorder recorder;
    Rig rig(std::make_shared<FakeCamera>(c.cameraPeriod), SessionPreset::Preset640x480, recorder, c.fps);
    rig.session->startRunning();
    // Six frames make the bound tell: at 24 fps they must span at least (6 - 2) / 24 = 0.167 s,
    // although a camera with a period of 2 ms could offer them in about 10 ms.
    ASSERT_TRUE(recorder.waitForFrames(6));
    rig.session->stopRunning();
    const auto seen = recorder.seen();
    const double span = seen.back().time - seen.front().time;
    // The 2 allows for the frame at each end: n evenly spaced frames span only n - 1 durations,
    // and the gate may let one through early.
    EXPECT_LE(static_cast<double>(seen.size()), span * c.fps + 2) << seen.size() << " frames in " << span << " s";
}

INSTANTIATE_TEST_SUITE_P(Rates, MinFrameDuration,
                         testing::Values(RateCase{24, 0.002}, RateCase{10, 0.002}, RateCase{24, 1.0 / 30}));

TEST(LateFrames, AreDroppedWhileTheDelegateIsBusyAndNeverQueued) {
    // Each call takes 0.12 s while the camera needs 5 ms per picture, so around two dozen pictures
    // go by during one delivery. The bound of 100 fps is loose enough that the busy delegate sets
    // the pace.
    Recorder recorder(0.12);
    Rig rig(std::make_shared<FakeCamera>(0.005), SessionPreset::Preset640x480, recorder, 100);
    rig.session->startRunning();
    ASSERT_TRUE(recorder.waitForFrames(4));
    rig.session->stopRunning();
    const auto seen = recorder.seen();
    EXPECT_FALSE(recorder.overlapped.load());
    EXPECT_GT(rig.output->lateFrameCount(), 0u);
    for (std::size_t i = 1; i < seen.size(); ++i) {
        // Each frame is one the camera made after the delegate got free, not a
        // backlog: camera frames in between were skipped, and no two delivered
        // frames were made within one delegate call of each other.
        EXPECT_GT(seen[i].frameNumber, seen[i - 1].frameNumber + 1);
        // Somewhat less than the 0.12 s the delegate is busy, to leave room for timing
        // differences.
        EXPECT_GE(seen[i].time - seen[i - 1].time, 0.1);
    }
}

TEST(LateFrames, WhenKeptTheCameraWaitsForTheDelegateInsteadOfDropping) {
    Recorder recorder(0.05);
    Rig rig(std::make_shared<FakeCamera>(0.005), SessionPreset::Preset640x480, recorder, 100);
    // Changed after Rig has committed its setup but before the session starts, so it holds from
    // the first frame.
    rig.output->setAlwaysDiscardsLateVideoFrames(false);
    rig.session->startRunning();
    ASSERT_TRUE(recorder.waitForFrames(4));
    rig.session->stopRunning();
    const auto seen = recorder.seen();
    EXPECT_EQ(rig.output->lateFrameCount(), 0u);
    EXPECT_FALSE(recorder.overlapped.load());
    // Consecutive numbers show that the camera itself was held back: had it kept reading and
    // thrown pictures away, the numbers would have gaps.
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_EQ(seen[i].frameNumber, seen[i - 1].frameNumber + 1);
}

TEST(StopRunning, ReturnsOnlyWhenNoFrameWillFollowEvenMidDelivery) {
    Recorder recorder(0.1);
    Rig rig(makeBuiltInCamera(), SessionPreset::Preset640x480, recorder);
    rig.session->startRunning();
    ASSERT_TRUE(recorder.waitForFrames(1));
    // The recorder counts a frame before it sleeps for 0.1 s, so this normally succeeds at once,
    // with most of the delivery still to come. That makes the stop below fall in the middle of a
    // callback.
    ASSERT_TRUE(testsupport::waitUntil([&] { return recorder.inside.load() != 0; }));  // stop while the delegate works
    rig.session->stopRunning();
    EXPECT_EQ(recorder.inside.load(), 0) << "a delivery was still under way";
    // Set only after stopRunning has returned, so a callback that starts from here on breaks the
    // promise and is counted.
    recorder.stopped = true;
    EXPECT_FALSE(rig.session->isRunning());
    // The capture thread is gone; whatever it queued has run once the queue is drained.
    rig.queue->sync([] {});
    EXPECT_EQ(recorder.afterStop.load(), 0);
}

TEST(StopRunning, RestartsAndStopsAgainAndIsHarmlessWhenRepeated) {
    Recorder recorder;
    Rig rig(makeBuiltInCamera(), SessionPreset::Preset640x480, recorder);
    rig.session->stopRunning();  // never started
    for (int round = 0; round < 2; ++round) {
        // Each round counts from here, so the second one needs frames delivered after the restart.
        const std::size_t before = recorder.count();
        rig.session->startRunning();
        // Starting a running session, like stopping a stopped one below, must change nothing.
        rig.session->startRunning();
        ASSERT_TRUE(recorder.waitForFrames(before + 2));
        rig.session->stopRunning();
        rig.session->stopRunning();
    }
    EXPECT_FALSE(recorder.overlapped.load());
}

TEST(DeadCamera, StopsDeliveringLogsOneLineAndStillStops) {
    Recorder recorder;
    // Gives three pictures, 10 ms apart. That matches the 100 fps bound set below, so all three
    // are expected to reach the delegate.
    auto camera = std::make_shared<FakeCamera>(0.01, 3);
    Rig rig(camera, SessionPreset::Preset640x480, recorder, 100);
    // Must begin before the session starts, or a line logged early would be missed.
    testsupport::StderrCapture capture;
    rig.session->startRunning();
    ASSERT_TRUE(recorder.waitForFrames(3));
    ASSERT_TRUE(capture.waitForLines(1));  // the camera has failed: no frame can follow
    rig.session->stopRunning();
    // An empty job on the serial queue finishes only after the jobs ahead of it, so the count read
    // next is final.
    rig.queue->sync([] {});
    const std::size_t frames = recorder.count();
    const std::string log = capture.text();
    EXPECT_EQ(frames, 3u);
    // Counting line ends catches a failure that is logged again and again as well as one that is
    // never logged.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find("Fake camera"), std::string::npos) << log;
    EXPECT_NE(log.find("unplugged"), std::string::npos) << log;
}

TEST(DeadCamera, ACameraThatCannotStartLogsOneLineAndDeliversNothing) {
    Recorder recorder;
    // With failAfter 0 the camera refuses to open, so no source ever exists and the delegate must
    // stay idle.
    Rig rig(std::make_shared<FakeCamera>(0.01, 0), SessionPreset::Preset640x480, recorder);
    testsupport::StderrCapture capture;
    rig.session->startRunning();
    ASSERT_TRUE(capture.waitForLines(1));
    rig.session->stopRunning();  // the capture thread has ended; nothing more is logged
    rig.queue->sync([] {});
    const std::string log = capture.text();
    EXPECT_EQ(recorder.count(), 0u);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find("the device is busy"), std::string::npos) << log;
}

struct ThrowingFrameCase {
    const char* what;
    std::function<void()> delegateThrow;  // empty: the camera's reading throws instead
    // Text that must appear in the single log line.
    const char* logged;
};

void PrintTo(const ThrowingFrameCase& c, std::ostream* os) { *os << c.what; }

class ThrowingFrame : public testing::TestWithParam<ThrowingFrameCase> {};

TEST_P(ThrowingFrame, IsDroppedWithOneLogLineAndTheNextFramesArrive) {
    const ThrowingFrameCase& c = GetParam();
    Recorder recorder;
    std::atomic<int> calls{0};
    if (c.delegateThrow) {
        recorder.onFrame = [&](CaptureConnection&) {
            // Only the first delivery throws, so the frames after it show whether the queue
            // carries on.
            if (calls.fetch_add(1) == 0) c.delegateThrow();
        };
    }
    // Exactly one side throws: the delegate if the case has a function for it, otherwise the
    // camera, on its second picture.
    Rig rig(std::make_shared<FakeCamera>(0.005, -1, c.delegateThrow ? -1 : 1), SessionPreset::Preset640x480,
            recorder, 100);
    testsupport::StderrCapture capture;
    rig.session->startRunning();
    // In the camera's case just one picture comes before the exception, so three recorded frames
    // prove that reading went on afterwards.
    ASSERT_TRUE(recorder.waitForFrames(3)) << "frames stopped after the one that threw";
    rig.session->stopRunning();
    rig.queue->sync([] {});
    const std::string log = capture.text();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find("dropped"), std::string::npos) << log;
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    const auto seen = recorder.seen();
    if (c.delegateThrow) {
        // Numbering starts at 1, and the throwing callback ended before that frame was recorded,
        // so the first one seen has a higher number.
        EXPECT_GT(seen.front().frameNumber, 1u) << "the first frame was the one that threw";
    }
}

// A failure in the delegate is logged with the frame's number. When the camera throws while
// reading there is no frame yet, so that message has no number.
INSTANTIATE_TEST_SUITE_P(
    Failures, ThrowingFrame,
    testing::Values(ThrowingFrameCase{"delegate out of memory", [] { throw std::bad_alloc(); },
                                      "Camera frame 1 dropped: out of memory"},
                    ThrowingFrameCase{"delegate error", [] { throw std::runtime_error("cannot keep up"); },
                                      "cannot keep up"},
                    ThrowingFrameCase{"camera out of memory", nullptr, "Camera frame dropped: out of memory"}));

TEST(Orientation, SetOnTheConnectionTurnsTheFramesThatFollow) {
    Recorder recorder;
    // Atomic because the test thread changes it while the callback reads it on the delivery queue.
    std::atomic<int> orientation{VideoOrientationPortrait};
    recorder.onFrame = [&](CaptureConnection& connection) {
        ASSERT_TRUE(connection.isVideoOrientationSupported());
        // Runs while a frame is being delivered, so it can only affect later frames. The recorder
        // has already noted the current one's size.
        connection.setVideoOrientation(orientation.load());
    };
    Rig rig(makeBuiltInCamera(), SessionPreset::Preset640x480, recorder);
    rig.session->startRunning();
    ASSERT_TRUE(recorder.waitForFrames(3));
    orientation = VideoOrientationLandscapeLeft;
    const std::size_t turned = recorder.count();
    // Waiting for three more frames leaves time for the change: a callback first has to pass the
    // new value on, and a later frame has to be made with it.
    ASSERT_TRUE(recorder.waitForFrames(turned + 3));
    rig.session->stopRunning();
    const auto seen = recorder.seen();
    EXPECT_EQ(seen[0].width, 640);  // the first frame came before any orientation was set
    // A quarter turn swaps the sides, so 640x480 arrives as 480x640. Nothing is asserted about
    // seen[1], the frame right after the change.
    EXPECT_EQ(seen[2].width, 480);
    EXPECT_EQ(seen[2].height, 640);
    EXPECT_EQ(seen.back().width, 640);
    EXPECT_EQ(rig.output->connection()->videoOrientation(), VideoOrientationLandscapeLeft);
    rig.output->connection()->setVideoOrientation(9);  // not an orientation: ignored
    EXPECT_EQ(rig.output->connection()->videoOrientation(), VideoOrientationLandscapeLeft);
}

TEST(Reconfiguration, ANewPresetOnARunningSessionTakesEffectAtTheCommit) {
    Recorder recorder;
    Rig rig(makeBuiltInCamera(), SessionPreset::Preset640x480, recorder);
    rig.session->startRunning();
    ASSERT_TRUE(recorder.waitForFrames(1));
    rig.session->beginConfiguration();
    rig.session->setSessionPreset(SessionPreset::Preset1280x720);
    rig.session->commitConfiguration();
    // Counted after the commit, so the next frame must already have the new size;
    // commitConfiguration may not leave a picture of the old preset to be delivered later.
    const std::size_t before = recorder.count();
    ASSERT_TRUE(recorder.waitForFrames(before + 1));
    rig.session->stopRunning();
    EXPECT_EQ(recorder.seen().back().width, 1280);
}

TEST(VideoDataOutput, OffersOnlyBGRA) {
    VideoDataOutput output;
    EXPECT_TRUE(output.setVideoSettings(PixelFormatType32BGRA));
    EXPECT_FALSE(output.setVideoSettings(0x34323076u));  // '420v'
    // A refused format must leave the earlier setting in place.
    EXPECT_EQ(output.pixelFormatType(), PixelFormatType32BGRA);
    EXPECT_TRUE(output.alwaysDiscardsLateVideoFrames());
    output.setMinFrameDuration(1, 24);
    EXPECT_DOUBLE_EQ(output.minFrameDuration(), 1.0 / 24);
}

TEST(CaptureSession, TakesOneCameraAtATime) {
    CaptureSession session;
    auto input = CaptureDeviceInput::deviceInputWithDevice(makeBuiltInCamera());
    // Without a device there is no input object, so callers have to check for null.
    EXPECT_EQ(CaptureDeviceInput::deviceInputWithDevice(nullptr), nullptr);
    EXPECT_TRUE(session.canAddInput(input));
    session.addInput(input);
    // Another camera is refused while the first is attached, even though it is a different device.
    EXPECT_FALSE(session.canAddInput(CaptureDeviceInput::deviceInputWithDevice(makeBuiltInCamera())));
    EXPECT_EQ(session.device(), input->device());
}

TEST(DeviceModes, ChangeOnlyUnderTheConfigurationLock) {
    // Modes 0 to 2 are supported for focus, exposure and white balance alike; 3 is the first value
    // out of range.
    auto camera = makeBuiltInCamera();
    for (int mode = 0; mode <= 2; ++mode) {
        EXPECT_TRUE(camera->isFocusModeSupported(mode));
        EXPECT_TRUE(camera->isExposureModeSupported(mode));
        EXPECT_TRUE(camera->isWhiteBalanceModeSupported(mode));
    }
    EXPECT_FALSE(camera->isFocusModeSupported(3));
    EXPECT_FALSE(camera->setFocusMode(FocusModeLocked));
    // The refused change must leave the starting mode as it was, not merely return false.
    EXPECT_EQ(camera->focusMode(), FocusModeContinuousAutoFocus);
    ASSERT_TRUE(camera->lockForConfiguration());
    EXPECT_TRUE(camera->setFocusMode(FocusModeLocked));
    EXPECT_TRUE(camera->setWhiteBalanceMode(WhiteBalanceModeLocked));
    // The lock permits changes but does not widen the range: 7 is refused, and the exposure mode
    // checked below is still the initial one.
    EXPECT_FALSE(camera->setExposureMode(7));
    EXPECT_EQ(camera->focusMode(), FocusModeLocked);
    EXPECT_EQ(camera->whiteBalanceMode(), WhiteBalanceModeLocked);
    EXPECT_EQ(camera->exposureMode(), ExposureModeContinuousAutoExposure);
    camera->unlockForConfiguration();
    EXPECT_FALSE(camera->isLockedForConfiguration());
}

TEST(DeviceList, WithoutWebcamsOrFilesTheBuiltInCameraIsTheBackCameraAndThereIsNoFront) {
    // Attached webcams would take the back and front positions and change the list, so the result
    // can only be checked on a machine that has none.
    if (!findWebcams().empty()) GTEST_SKIP() << "this machine has a webcam";
    configureCameraFiles("", "");
    const auto devices = CaptureDevice::devices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0]->position(), CaptureDevicePositionBack);
    EXPECT_EQ(CaptureDevice::defaultDevice(), devices[0]);
    // Lock and modes belong to the camera object, so a fresh object on each call would lose what a
    // caller had set.
    EXPECT_EQ(CaptureDevice::devices()[0], devices[0]) << "the same camera object each time";
    for (SessionPreset preset : allSessionPresets) EXPECT_TRUE(devices[0]->supportsSessionPreset(preset));
}

struct TransformCase {
    int orientation;
    bool mirrored;
    QPointF pictureTopLeftGoesTo;
};

void PrintTo(const TransformCase& c, std::ostream* os) {
    *os << "orientation " << c.orientation << (c.mirrored ? " mirrored" : "");
}

class PreviewTransform : public testing::TestWithParam<TransformCase> {};

TEST_P(PreviewTransform, FitsThePictureWholeAndTurnsOrMirrorsIt) {
    const TransformCase c = GetParam();
    // A 640 x 480 picture in a 1000 x 500 view: 4:3 fitted to the height.
    const QTransform t = previewTransform(QSize(640, 480), QSize(1000, 500), c.orientation, c.mirrored);
    const QPointF topLeft = t.map(QPointF(0, 0));
    EXPECT_NEAR(topLeft.x(), c.pictureTopLeftGoesTo.x(), 1e-6);
    EXPECT_NEAR(topLeft.y(), c.pictureTopLeftGoesTo.y(), 1e-6);
    const QRectF box = t.mapRect(QRectF(0, 0, 640, 480));
    EXPECT_NEAR(box.center().x(), 500, 1e-6);
    EXPECT_NEAR(box.center().y(), 250, 1e-6);
    EXPECT_LE(box.width(), 1000 + 1e-6);
    // In each of these cases the height is what limits the scale, upright or turned, so the
    // picture always fills all 500 rows.
    EXPECT_NEAR(box.height(), 500, 1e-6);
}

// Upright, the scale is 500 / 480, so the picture is 666.67 wide and reaches 333.33 either side of
// the centre at 500. Mirroring puts its top left corner on the right, and a half turn puts it at
// the bottom right. In portrait the scale is 500 / 640, the width 480 * 0.78125 = 375, and the
// corner lands 187.5 right of the centre.
INSTANTIATE_TEST_SUITE_P(
    Orientations, PreviewTransform,
    testing::Values(TransformCase{VideoOrientationLandscapeRight, false, {500 - 333.333333333, 0}},
                    TransformCase{VideoOrientationLandscapeRight, true, {500 + 333.333333333, 0}},
                    TransformCase{VideoOrientationLandscapeLeft, false, {500 + 333.333333333, 500}},
                    TransformCase{VideoOrientationPortrait, false, {500 + 187.5, 0}}));

TEST(PreviewLayer, ShowsTheSessionsLivePictureInItsFrame) {
    // QApplication keeps referring to argc and argv for as long as it lives, so they are static.
    static int argc = 1;
    static char name[] = "capture_session_test";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    Recorder recorder;
    Rig rig(makeBuiltInCamera(), SessionPreset::Preset640x480, recorder);
    // Declared before the preview so that it is destroyed after it; a Qt parent deletes the
    // children it still has, and this child lives on the stack.
    QWidget window;
    window.resize(800, 600);
    CaptureVideoPreviewLayer preview(rig.session, &window);
    // 400x300 has the same 4:3 shape as the preset, so the picture fills the layer and the strips
    // measured below contain no bars.
    preview.setFrame(QRect(10, 20, 400, 300));
    preview.setOrientation(VideoOrientationLandscapeLeft);
    EXPECT_EQ(preview.frame(), QRect(10, 20, 400, 300));
    EXPECT_EQ(preview.orientation(), VideoOrientationLandscapeLeft);
    window.show();
    rig.session->startRunning();
    // Painting happens only while this thread processes events, so the test runs the event loop
    // itself, with a limit of ten seconds in case no frame is painted.
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (preview.paintedFrameCount() < 2 && Clock::now() < end) QApplication::processEvents(QEventLoop::AllEvents, 20);
    rig.session->stopRunning();
    ASSERT_GE(preview.paintedFrameCount(), 2u);
    // Taken after the session has stopped.
    const QImage shot = preview.grab().toImage();
    // Turned half round, the scene's sky is at the bottom and its grass on top.
    const auto blueness = [&](int y0, int y1) {
        double sum = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < shot.width(); ++x) sum += shot.pixelColor(x, y).blue() - shot.pixelColor(x, y).red();
        // The mean of blue minus red per pixel: positive for a bluish strip, negative where red
        // outweighs blue.
        return sum / ((y1 - y0) * shot.width());
    };
    // Compares the lowest and the highest 30 of the 300 rows, where the turned sky and grass must
    // be.
    EXPECT_GT(blueness(270, 300), 20) << "sky at the bottom";
    EXPECT_LT(blueness(0, 30), 0) << "grass at the top";
}

}  // namespace
