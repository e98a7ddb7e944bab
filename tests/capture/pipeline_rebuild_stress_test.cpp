// Thousands of camera frames fed to the grabber from a camera-queue thread
// while the main thread rebuilds the frame road for other resolutions,
// cameras and drag-shutter values, once with too little memory for any
// frames. Meant to run under AddressSanitizer and ThreadSanitizer as well:
// a frame that touched a freed or resized buffer, or a race, is reported
// there.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "app/capture/frame_buffers.h"
#include "app/capture/frame_size.h"
#include "app/capture/pending_resolution.h"
#include "app/capture/pipeline_rebuild.h"
#include "app/capture/video_grabber.h"
#include "engine/frame_accumulator.h"
#include "platform/qt_test_application.h"
#include "settings/capture_settings.h"
#include "settings/pipeline_flags.h"
#include "support/allocation_failure.h"
#include "support/fake_main_screen.h"
#include "support/frame_feeder.h"
#include "support/fake_rebuild_screen.h"
#include "support/frame_road.h"
#include "support/scene_samples.h"
#include "support/silent_camera.h"

namespace {

#if defined(__SANITIZE_THREAD__)
// Each of the five choices once.
constexpr int kRounds = 5;
constexpr std::uint64_t kFramesPerPhase = 12;
#elif defined(__SANITIZE_ADDRESS__)
constexpr int kRounds = 10;
constexpr std::uint64_t kFramesPerPhase = 30;
#else
constexpr int kRounds = 20;
constexpr std::uint64_t kFramesPerPhase = 100;
#endif

// The frame road's screen, which also checks, while it holds writingBusy,
// that the buffers it finds are those of the settings in force.
class CheckingScreen : public testsupport::FakeMainScreen {
public:
    void updateDestFrame(bool due) override {
        const FrameSize size = frameSizeInUse(captureSettings.Width, captureSettings.Height);
        const FrameBuffer* const source = sourceBuffer.get();
        const FrameBuffer* const dest = destBuffer.get();
        const bool separate = captureSettings.isDragShutter != 0;
        if (source == nullptr || dest == nullptr || dest->width != size.width || dest->height != size.height ||
            source->width != size.width || (source != dest) != separate)
            mismatches.fetch_add(1);
        FakeMainScreen::updateDestFrame(due);
    }

    std::atomic<int> mismatches{0};
};

// Frames far faster than a camera would give them: mostly of the size in
// use, every fifth one 640x480, as from a camera that lacks the preset. A
// short pause after each, as between a camera's frames, lets a drain see the
// road idle now and then.
class Feeder {
public:
    Feeder(iPhoneVideoGrabber& grabber, platform::VideoDataOutput& output)
        : vga_(testsupport::sceneSampleBuffers(640, 480, 4)), hd_(testsupport::sceneSampleBuffers(1280, 720, 2)),
          fullHd_(testsupport::sceneSampleBuffers(1920, 1080, 2)),
          feeder_(
              grabber, output,
              [this](std::uint64_t n) -> const platform::SampleBuffer& {
                  const auto& samples = n % 5 == 0 ? vga_ : samplesFor(captureSettings.Width);
                  return samples[n % samples.size()];
              },
              std::chrono::microseconds(200)) {}

    std::uint64_t fed() const { return feeder_.fed(); }

    // Lets `count` more frames through while the main thread runs its
    // events; with `handedOn`, also waits until one of them was handed on.
    bool feed(std::uint64_t count, const testsupport::FakeMainScreen& screen, bool handedOn = true) {
        const std::size_t handOffs = screen.handOffCount() + (handedOn ? 1 : 0);
        return feeder_.feed(count, [&] { return screen.handOffCount() >= handOffs; });
    }

private:
    const std::vector<platform::SampleBuffer>& samplesFor(int width) const {
        return width == 1920 ? fullHd_ : width == 1280 ? hd_ : vga_;
    }

    const std::vector<platform::SampleBuffer> vga_, hd_, fullHd_;
    testsupport::FrameFeeder feeder_;
};

struct Choice {
    std::int32_t width, height;
    bool front;
};

TEST(PipelineRebuildStress, FramesFlowWhileResolutionCameraAndDragShutterChange) {
    testsupport::resetFrameRoad();
    frameAccumulator().release();
    captureSettings.isBlur = 0;  // keeps the larger frames quick
    captureSettings.isSaturation = 0;
    captureSettings.isVignette = 1;
    captureSettings.Vignette = 0.5f;

    const auto back = std::make_shared<testsupport::SilentCamera>("back", platform::CaptureDevicePositionBack,
                                                                  testsupport::kAllPresets);
    const auto front = std::make_shared<testsupport::SilentCamera>(
        "front", platform::CaptureDevicePositionFront,
        std::set<platform::SessionPreset>{platform::SessionPreset::Preset640x480,
                                          platform::SessionPreset::Preset1280x720});
    iPhoneVideoGrabber grabber([back, front] { return std::vector<std::shared_ptr<platform::CaptureDevice>>{back, front}; });
    videoGrabber = &grabber;
    ASSERT_TRUE(allocateFrameBuffers());
    grabber.initCapture(24, 640, 480);
    testsupport::FakeRebuildScreen screen;
    screen.installPreviewLayer(grabber.previewLayer());

    CheckingScreen frameRoad;
    testsupport::RegisteredScreen registered(frameRoad);
    platform::VideoDataOutput output;
    Feeder feeder(grabber, output);

    std::atomic<int> drainSleeps{0};
    const DrainSleep shortSleep = [&](double) {
        drainSleeps.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    const std::vector<Choice> choices{{1280, 720, false}, {640, 480, true}, {1280, 720, true}, {1920, 1080, false},
                                      {640, 480, false}};

    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const Choice& c = choices[round % choices.size()];
        pendingResolution = {c.width, c.height, std::uint8_t(c.width >= 1280), std::uint8_t(c.width >= 1920),
                             std::uint8_t(c.front)};

        if (round == kRounds / 2) {
            // No memory for any frames: the camera stops, frames keep coming
            // and find the road closed.
            allocation_failure::failFromSize(1'000'000);
            rebuildForResolution(screen, shortSleep);
            allocation_failure::disarm();
            ASSERT_FALSE(sourceBuffer);
            ASSERT_EQ(pipelineFlags.reconfiguring, 1);
            ASSERT_TRUE(feeder.feed(kFramesPerPhase, frameRoad, false));
        }

        rebuildForResolution(screen, shortSleep);
        ASSERT_TRUE(sourceBuffer);
        ASSERT_EQ(pipelineFlags.reconfiguring, 0);
        EXPECT_EQ(captureSettings.Width, c.width);
        EXPECT_EQ(captureSettings.isFront, c.front ? 1 : 0);
        ASSERT_TRUE(feeder.feed(kFramesPerPhase, frameRoad));

        rebuildForShutter(round % 2 == 0, screen, shortSleep);
        ASSERT_TRUE(feeder.feed(kFramesPerPhase, frameRoad));
        testsupport::drainEvents();
    }

    EXPECT_EQ(frameRoad.mismatches.load(), 0) << "a frame found buffers of other settings";
    EXPECT_GT(frameRoad.previews().size(), 0u);
    EXPECT_GE(feeder.fed(), kRounds * kFramesPerPhase * 2);
    std::printf("%llu frames fed, %zu handed on, %zu previews, %d drain pauses\n",
                static_cast<unsigned long long>(feeder.fed()), frameRoad.handOffCount(), frameRoad.previews().size(),
                drainSleeps.load());

    videoGrabber = nullptr;
}

}  // namespace
