// Thousands of camera frames at full speed through the whole frame road,
// while the main thread drains it for resolution and drag-shutter changes,
// aborts frames and records movies. Meant to run under ThreadSanitizer and
// AddressSanitizer as well.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <vector>

#include "app/capture/frame_buffers.h"
#include "app/capture/video_grabber.h"
#include "app/recording/frame_writing.h"
#include "app/recording/movie_writer_state.h"
#include "engine/engine.h"
#include "platform/qt_test_application.h"
#include "settings/capture_settings.h"
#include "settings/pipeline_flags.h"
#include "support/fake_main_screen.h"
#include "support/frame_feeder.h"
#include "support/frame_road.h"
#include "support/movie_file_reader.h"
#include "support/recording_writer.h"
#include "support/scene_samples.h"

namespace {

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr int kRounds = 3;
constexpr std::uint64_t kFramesPerPhase = 16;
#else
constexpr int kRounds = 6;
constexpr std::uint64_t kFramesPerPhase = 80;
#endif

// Frames mostly of the buffers' size; every fifth one is 640x480 whatever
// the size, as from a camera that lacks the preset.
class Feeder {
public:
    Feeder(iPhoneVideoGrabber& grabber, platform::VideoDataOutput& output)
        : vga_(testsupport::sceneSampleBuffers(640, 480, 6)), hd_(testsupport::sceneSampleBuffers(1280, 720, 3)),
          feeder_(grabber, output, [this](std::uint64_t n) -> const platform::SampleBuffer& {
              const bool hd = captureSettings.Width == 1280 && n % 5 != 0;
              const auto& samples = hd ? hd_ : vga_;
              return samples[n % samples.size()];
          }) {}

    std::uint64_t fed() const { return feeder_.fed(); }

    // Lets `count` more frames through while the main thread runs its events,
    // and at least `dueFrames` more frames that the screen hears were due
    // (with an interval, most frames at full speed are dropped at once).
    bool feed(std::uint64_t count, const testsupport::FakeMainScreen& screen, std::size_t dueFrames = 0) {
        const std::size_t due = screen.frameTimes().size() + dueFrames;
        return feeder_.feed(count, [&] { return screen.frameTimes().size() >= due; });
    }

private:
    const std::vector<platform::SampleBuffer> vga_, hd_;
    testsupport::FrameFeeder feeder_;
};

// Each rebuild drains the road first, as the main screen's rebuilds do.
void useResolution(int width, int height) {
    ASSERT_TRUE(testsupport::drainFrameRoad());
    releaseFrameBuffers();
    testsupport::setFrameSize(width, height);
    ASSERT_TRUE(allocateFrameBuffers());
    testsupport::resumeFrameRoad();
}

void switchDragShutter(bool on) {
    pipelineFlags.reconfiguring = 1;
    pipelineFlags.abortRequested = 1;
    ASSERT_TRUE(testsupport::waitUntilFrameWorkEnds());
    captureSettings.isDragShutter = on;
    releaseFrameBuffers();
    ASSERT_TRUE(allocateFrameBuffers());
    testsupport::resumeFrameRoad();
}

TEST(FrameRoadStress, NoFrameIsLostOrDoubledWhileTheRoadIsRebuiltAndAborted) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    testsupport::resetFrameRoad();
    captureSettings.Interval = 0;
    ASSERT_TRUE(allocateFrameBuffers());

    iPhoneVideoGrabber grabber([] { return std::vector<std::shared_ptr<platform::CaptureDevice>>{}; });
    platform::VideoDataOutput output;
    testsupport::FakeMainScreen screen;
    testsupport::RegisteredScreen registered(screen);
    Feeder feeder(grabber, output);

    std::size_t written = 0;

    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const bool hd = round % 2 == 1;
        useResolution(hd ? 1280 : 640, hd ? 720 : 480);
        captureSettings.Interval = round % 3 == 2 ? 20 : 0;
        captureSettings.isFront = round % 2;
        captureSettings.isBlur = !hd;  // keeps the larger frames quick
        ASSERT_TRUE(feeder.feed(kFramesPerPhase / 4, screen)) << "preview frames before the recording";

        const std::string path = folder.filePath(QString("movie%1.mp4").arg(round)).toStdString();
        std::string error;
        ASSERT_TRUE(testsupport::startRecordingInto(path, &error)) << error;
        ASSERT_TRUE(feeder.feed(kFramesPerPhase, screen, 2));
        switchDragShutter(round % 2 == 0);
        ASSERT_TRUE(feeder.feed(kFramesPerPhase, screen));
        pipelineFlags.abortRequested = 1;  // as the noise slider does
        ASSERT_TRUE(feeder.feed(kFramesPerPhase / 4, screen));
        pipelineFlags.abortRequested = 0;
        switchDragShutter(round % 2 != 0);
        ASSERT_TRUE(feeder.feed(kFramesPerPhase, screen, 2));
        ASSERT_TRUE(testsupport::stopRecordingAndFinish());

        const testsupport::MovieFileContents movie = testsupport::readMovieFile(path);
        ASSERT_TRUE(movie.opened);
        EXPECT_EQ(movie.readErrors, 0);
        EXPECT_EQ(movie.width, hd ? 1280 : 640);
        const std::vector<std::int64_t> expected = testsupport::movieTimesCountedByTheClock();
        EXPECT_GT(expected.size(), 0u);
        EXPECT_EQ(movie.ptsMilliseconds, expected) << "every frame the clock counted, once";
        written += movie.ptsMilliseconds.size();
        testsupport::drainEvents();
    }
    ASSERT_TRUE(testsupport::drainFrameRoad());
    testsupport::resumeFrameRoad();
    testsupport::drainEvents();
    EXPECT_GE(feeder.fed(), kRounds * kFramesPerPhase * 3);
    EXPECT_GT(screen.previews().size(), 0u);
    EXPECT_GE(screen.handOffCount(), written);
    std::printf("%llu frames fed, %zu handed on, %zu written in %d movies, %zu previews shown\n",
                static_cast<unsigned long long>(feeder.fed()), screen.handOffCount(), written, kRounds,
                screen.previews().size());
}

}  // namespace
