// A recording from end to end: a video file played as the back camera, the
// real capture session and grabber, the frame road and a movie writer set up
// as the record button does, at an interval of 100 ms.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "app/capture/frame_buffers.h"
#include "app/capture/video_grabber.h"
#include "app/recording/movie_writer_state.h"
#include "engine/engine.h"
#include "engine/frame_accumulator.h"
#include "platform/capture/camera_lineup.h"
#include "platform/qt_test_application.h"
#include "settings/capture_settings.h"
#include "support/fake_main_screen.h"
#include "support/frame_road.h"
#include "support/movie_file_reader.h"
#include "support/recording_writer.h"

namespace {

// How sharp rows first..last of a BGRA frame are: the mean squared step in
// brightness from one pixel to the next along the row, right of the clip's
// time code. Blur spreads an edge over more pixels, each with a smaller step.
double rowSharpness(const std::vector<std::uint8_t>& bgra, int width, int first, int last) {
    double sum = 0;
    long count = 0;
    for (int y = first; y < last; ++y) {
        const std::uint8_t* row = bgra.data() + static_cast<std::size_t>(y) * width * 4;
        for (int x = 110; x + 1 < width; ++x) {
            const double a = row[4 * x] + row[4 * x + 1] + row[4 * x + 2];
            const double b = row[4 * x + 4] + row[4 * x + 5] + row[4 * x + 6];
            sum += (a - b) * (a - b) / 9.0;
            ++count;
        }
    }
    return sum / static_cast<double>(count);
}

// The sharp band against the top and bottom edges of a 640x480 frame.
double bandOverEdges(const std::vector<std::uint8_t>& bgra) {
    const double band = rowSharpness(bgra, 640, 180, 300);
    const double edges = (rowSharpness(bgra, 640, 0, 30) + rowSharpness(bgra, 640, 450, 480)) / 2;
    return band / edges;
}

class FileCameraRecording : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        testsupport::resetFrameRoad();
        frameAccumulator().release();
    }
    void TearDown() override {
        platform::configureCameraFiles("", "");
        testsupport::resetFrameRoad();
        frameAccumulator().release();
    }

    // Where the movie goes: a temporary folder, or RECORDING_TEST_KEEP_DIR to look at it afterwards.
    std::string moviePath() const {
        const char* keep = std::getenv("RECORDING_TEST_KEEP_DIR");
        return (keep ? std::string(keep) : folder_.path().toStdString()) + "/output.mp4";
    }

    QTemporaryDir folder_;
};

TEST_F(FileCameraRecording, RecordsAPlayableTiltShiftMovieAtTheInterval) {
    const std::string clip = folder_.filePath("testsrc2.mp4").toStdString();
    const std::string make = "ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=640x480:rate=24 -t 6 "
                             "-pix_fmt yuv420p -c:v libx264 -preset ultrafast '" + clip + "'";
    if (std::system(make.c_str()) != 0) GTEST_SKIP() << "no ffmpeg to make the test clip";
    platform::configureCameraFiles(clip, "");

    captureSettings.Interval = 100;
    ASSERT_TRUE(allocateFrameBuffers());
    loadVignetteMask();
    iPhoneVideoGrabber grabber;
    grabber.initCapture(24, captureSettings.Width, captureSettings.Height);
    ASSERT_TRUE(grabber.bInitCalled());
    testsupport::FakeMainScreen screen;
    testsupport::RegisteredScreen registered(screen);
    ASSERT_TRUE(testsupport::runUntil([&] { return !screen.previews().empty(); })) << "the live preview runs";

    grabber.lockExposureAndFocus();
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(testsupport::startRecordingInto(moviePath(), &error)) << error;
    ASSERT_TRUE(testsupport::runUntil([&] { return screen.frameTimes().size() >= 24; }, 30000));
    ASSERT_TRUE(testsupport::stopRecordingAndFinish());
    const double recordedMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    grabber.unlockExposureAndFocus();
    grabber.stopCapture();

    const testsupport::MovieFileContents movie = testsupport::readMovieFile(moviePath());
    ASSERT_TRUE(movie.opened);
    EXPECT_EQ(movie.codecName, "h264");
    EXPECT_EQ(movie.width, 640);
    EXPECT_EQ(movie.height, 480);
    EXPECT_EQ(movie.readErrors, 0);
    EXPECT_EQ(movie.ptsMilliseconds, testsupport::movieTimesCountedByTheClock());
    // Seven countdown frames in the first 300 ms, then at most one each time
    // 100 ms have passed (every third camera frame at 24 a second; fewer when
    // the machine falls behind, as under a sanitizer). Every due frame is in
    // it but one that the stop cut short.
    const auto frames = static_cast<double>(movie.ptsMilliseconds.size());
    const double reported = static_cast<double>(screen.frameTimes().size());
    EXPECT_TRUE(frames == reported || frames == reported - 1) << frames << " frames, " << reported << " reported";
    EXPECT_LE(frames, 7 + recordedMs / 100 + 1);
    EXPECT_GE(frames, 7 + (recordedMs - 300) / 1000) << "frames go on being taken after the countdown";
    ASSERT_GE(movie.ptsMilliseconds.size(), 7u);
    EXPECT_EQ(std::vector<std::int64_t>(movie.ptsMilliseconds.begin(), movie.ptsMilliseconds.begin() + 7),
              (std::vector<std::int64_t>{0, 41, 83, 125, 166, 208, 250}));

    // The look: a sharp band across the middle, blurred towards the edges,
    // where the camera's picture is about as sharp at the edges as in the middle.
    const auto written = testsupport::decodeMovieFramesBgra(moviePath());
    ASSERT_EQ(written.size(), movie.ptsMilliseconds.size()) << "every frame decodes";
    const auto camera = testsupport::decodeMovieFramesBgra(clip, 30);
    ASSERT_FALSE(camera.empty());
    const double cameraRatio = bandOverEdges(camera[24]);
    const double movieRatio = bandOverEdges(written[written.size() / 2]);
    std::printf("band over edges: %.2f in the camera's picture, %.2f in the movie\n", cameraRatio, movieRatio);
    EXPECT_LT(cameraRatio, 2.0);
    EXPECT_GT(movieRatio, 3.0 * cameraRatio);
}

}  // namespace
