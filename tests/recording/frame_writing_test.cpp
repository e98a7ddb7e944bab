/*
 * Takes single frames by hand through the last step of a recording and checks the movie, the clock
 * and the flags afterwards. A test allocates the buffers, starts a writer, fills the source buffer
 * with one grey, claims writingBusy and calls updateDestFrame, then stops the writer and reads the
 * frame times back from the finished file. The buffers, movieClock, pipelineFlags and
 * captureSettings are globals shared with the code under test, so the fixture resets the frame
 * road before and after each test. Two tests call appendToMovie directly with a sink made of
 * lambdas, to decide when the writer is ready.
 */
#include "app/recording/frame_writing.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "app/capture/frame_buffers.h"
#include "app/recording/movie_writer_state.h"
#include "app/recording/unsaved_mark.h"
#include "engine/engine.h"
#include "engine/frame_accumulator.h"
#include "platform/shell/user_defaults.h"
#include "settings/capture_settings.h"
#include "settings/pipeline_flags.h"
#include "support/allocation_failure.h"
#include "support/fake_main_screen.h"
#include "support/frame_road.h"
#include "support/movie_file_reader.h"
#include "support/recording_writer.h"

namespace {

class FrameWriting : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        // Settings saved during a test land in the temporary folder and not in the user's own
        // file.
        platform::UserDefaults::setStandardFile(folder_.filePath("settings.ini").toStdString());
        testsupport::resetFrameRoad();
        frameAccumulator().release();
    }
    void TearDown() override {
        testsupport::resetFrameRoad();
        frameAccumulator().release();
        // Done here because the folder is deleted with the fixture, after TearDown, and the
        // standard store must not go on pointing into it.
        platform::UserDefaults::setStandardFile(platform::UserDefaults::defaultFilePath());
    }

    std::string moviePath() const { return folder_.filePath("output.mp4").toStdString(); }

    // A camera picture in the source buffer, ingested as the camera queue does.
    void ingestGrey(std::uint8_t value) {
        std::fill(sourceBuffer->bytes(), sourceBuffer->bytes() + sourceBuffer->byteCount(), value);
        ingestFrame(sourceBuffer->bytes(), sourceBuffer->width, sourceBuffer->height,
                    captureSettings.isDragShutter != 0);
    }

    // One handed-on frame, as the hand-off gives it: writingBusy claimed.
    void handOn(bool due) {
        // A failed ASSERT in a helper leaves only the helper, so the test itself goes on after it.
        ASSERT_TRUE(pipelineFlags.claimWritingBusy());
        updateDestFrame(due);
        EXPECT_EQ(pipelineFlags.writingBusy, 0) << "cleared at the end";
    }

    // Makes a whole movie of due frames and returns their times. It uses EXPECT because ASSERT can
    // only be used in functions that return void. The file is read after the writer has finished
    // it.
    std::vector<std::int64_t> recordFrames(int count) {
        EXPECT_TRUE(allocateFrameBuffers());
        EXPECT_TRUE(testsupport::startRecordingInto(moviePath()));
        for (int i = 0; i < count; ++i) {
            ingestGrey(static_cast<std::uint8_t>(40 + i));
            handOn(true);
        }
        EXPECT_TRUE(testsupport::stopRecordingAndFinish());
        return testsupport::readMovieFile(moviePath()).ptsMilliseconds;
    }

    QTemporaryDir folder_;
};

TEST_F(FrameWriting, At24FramesASecondTheFirstSixFramesAreAtTheClocksWholeMilliseconds) {
    // A step is 41.67 ms, and the fractions are cut off, not rounded: 166.67 becomes 166. The
    // clock itself keeps them, so it stands at 6/24 = 0.25 afterwards, one step past the last
    // frame.
    EXPECT_EQ(recordFrames(6), (std::vector<std::int64_t>{0, 41, 83, 125, 166, 208}));
    EXPECT_FLOAT_EQ(movieClock, 0.25f);
}

TEST_F(FrameWriting, At25FramesASecondTheSixthFrameIsAt199BecauseTheClockIsASingleSum) {
    captureSettings.MovieFPS = 25.0f;
    const auto pts = recordFrames(6);
    ASSERT_EQ(pts.size(), 6u);
    // Five single-precision steps of 0.04 add up to slightly less than 0.2, and truncation turns
    // that into 199 where exact arithmetic would give 200.
    EXPECT_EQ(pts[5], 199);
}

TEST(PresentationTime, IsTheClockTimesAThousandTruncated) {
    float clock = 0.0f;
    std::vector<std::int64_t> times;
    for (int i = 0; i < 6; ++i) {
        times.push_back(presentationTimeAt(clock).value);
        clock = 1.0f / 24.0f + clock;
    }
    EXPECT_EQ(times, (std::vector<std::int64_t>{0, 41, 83, 125, 166, 208}));
    EXPECT_EQ(presentationTimeAt(1.5f).timescale, 1000);
    // Converting NaN or infinity to an integer is undefined in C++, so both need a result of their
    // own: zero, and the largest 32-bit value.
    EXPECT_EQ(presentationTimeAt(std::numeric_limits<float>::quiet_NaN()).value, 0);
    EXPECT_EQ(presentationTimeAt(std::numeric_limits<float>::infinity()).value, 2147483647);
}

// A damaged store may hold any rate: outside 2..60 the clock counts 24 a
// second, so the movie's times stay finite and rising. The setting is kept.
TEST(MovieRate, OutsideTwoToSixtyCountsAs24) {
    // 1.99 and 60.5 lie just outside the range, while 2 and 60 themselves are accepted. NaN is
    // neither below 2 nor above 60, so a test for being out of range that only asks those two
    // questions would let it through.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (float bad : {0.0f, -0.0f, -24.0f, 1.99f, 60.5f, 1e9f, nan, inf, -inf})
        EXPECT_EQ(movieFramesPerSecondInUse(bad), 24.0f) << bad;
    for (float good : {2.0f, 10.0f, 24.0f, 25.0f, 29.97f, 60.0f}) EXPECT_EQ(movieFramesPerSecondInUse(good), good);
}

TEST_F(FrameWriting, ADamagedRateWritesAMovieAt24FramesASecond) {
    // A step of 1/0 would make the clock infinite after the first frame.
    captureSettings.MovieFPS = 0.0f;
    EXPECT_EQ(recordFrames(3), (std::vector<std::int64_t>{0, 41, 83}));
    EXPECT_EQ(captureSettings.MovieFPS, 0.0f);
}

// A refused frame is logged and still moves the clock on, so the next frame
// keeps its place on the time line.
TEST_F(FrameWriting, ARefusedAppendIsLoggedAndStillAdvancesTheClock) {
    ASSERT_TRUE(allocateFrameBuffers());
    ASSERT_TRUE(testsupport::startRecordingInto(moviePath()));
    ingestGrey(50);
    handOn(true);

    // A frame of another size than the movie's is refused by the writer.
    const auto movieSized = destBuffer;
    auto odd = std::make_shared<FrameBuffer>(320, 240);
    // Both buffers are swapped together, so the ingested picture and the finished frame have the
    // same odd size and the writer is the one to object.
    sourceBuffer = destBuffer = odd;
    ingestGrey(60);
    testing::internal::CaptureStderr();
    handOn(true);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Warning:  Unable to write buffer to video\n"), std::string::npos) << log;
    // Two steps for one accepted and one refused frame. The third frame is therefore written at 83
    // ms, and the movie has a gap where 41 would have been.
    EXPECT_FLOAT_EQ(movieClock, 2.0f / 24.0f);

    sourceBuffer = destBuffer = movieSized;
    ingestGrey(70);
    handOn(true);
    ASSERT_TRUE(testsupport::stopRecordingAndFinish());
    EXPECT_EQ(testsupport::readMovieFile(moviePath()).ptsMilliseconds, (std::vector<std::int64_t>{0, 83}));
}

TEST_F(FrameWriting, WithoutAWriterEveryDueFrameIsRefusedAndNothingWaits) {
    ASSERT_TRUE(allocateFrameBuffers());
    // Recording is switched on without a writer having been started. If the step waited for one to
    // become ready, this test would hang.
    pipelineFlags.recording = 1;
    ingestGrey(50);
    testing::internal::CaptureStderr();
    handOn(true);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Warning:  Unable to write buffer to video"),
              std::string::npos);
    EXPECT_FLOAT_EQ(movieClock, 1.0f / 24.0f);
}

TEST_F(FrameWriting, TheFirstAcceptedFrameMarksTheMovieAsNotSaved) {
    // The mark is armed before the frames are recorded, since an accepted frame is what sets it.
    // It has to show up both in the live setting and in the standard store.
    armUnsavedMark();
    recordFrames(2);
    EXPECT_EQ(captureSettings.notSaved, 1);
    EXPECT_TRUE(platform::UserDefaults::standard().boolForKey("notSaved"));
}

// The first two flags are the input: due goes to updateDestFrame and recording to the pipeline
// flag. The other three say what must be seen afterwards. The name becomes the end of the test's
// name.
struct KindCase {
    const char* name;
    bool due, recording;
    bool processed, appended, timeReported;
};

class FrameKinds : public FrameWriting, public testing::WithParamInterface<KindCase> {};

// Drag shutter on, so that the destination is a buffer of its own and its
// bytes show whether the frame was finished.
TEST_P(FrameKinds, AreProcessedWrittenAndReportedAsTheirKindSays) {
    const KindCase& c = GetParam();
    // Set before the buffers are allocated, because the allocation decides whether source and
    // destination are separate.
    captureSettings.isDragShutter = 1;
    ASSERT_TRUE(allocateFrameBuffers());
    ASSERT_TRUE(testsupport::startRecordingInto(moviePath()));
    // Overrides the flag after the writer has been started, so the preview case shows that an open
    // writer alone does not get a frame written.
    pipelineFlags.recording = c.recording;
    testsupport::FakeMainScreen screen;
    testsupport::RegisteredScreen registered(screen);
    ingestGrey(100);
    handOn(c.due);

    // Byte 3 is the alpha of the first pixel. It stays 0 in an untouched destination; in a buffer
    // shared with the source it would hold the grey value 100.
    EXPECT_EQ(destBuffer->bytes()[3], c.processed ? 255 : 0) << "the engine sets alpha";
    EXPECT_FLOAT_EQ(movieClock, c.appended ? 1.0f / 24.0f : 0.0f);
    EXPECT_EQ(screen.frameTimes().size(), c.timeReported ? 1u : 0u);
    ASSERT_TRUE(testsupport::stopRecordingAndFinish());
    EXPECT_EQ(testsupport::readMovieFile(moviePath()).ptsMilliseconds.size(), c.appended ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FrameKinds,
                         testing::Values(KindCase{"dueWhileRecording", true, true, true, true, true},
                                         KindCase{"accumulatedWhileRecording", false, true, false, false, false},
                                         KindCase{"previewOnly", false, false, true, false, false}),
                         [](const testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

TEST_F(FrameWriting, AnAbortedDueFrameIsNeitherFinishedNorWrittenButItsTimeIsReported) {
    captureSettings.isDragShutter = 1;
    ASSERT_TRUE(allocateFrameBuffers());
    ASSERT_TRUE(testsupport::startRecordingInto(moviePath()));
    testsupport::FakeMainScreen screen;
    testsupport::RegisteredScreen registered(screen);
    ingestGrey(100);
    // Set between ingesting and handing on, so the picture is already in the sum when the frame is
    // given up. The clock stays at zero, unlike after a refusal, which moves it on.
    pipelineFlags.abortRequested = 1;
    handOn(true);
    EXPECT_EQ(destBuffer->bytes()[3], 0);
    EXPECT_EQ(movieClock, 0.0f);
    EXPECT_EQ(screen.frameTimes().size(), 1u);
    EXPECT_EQ(frameAccumulator().restartAccumulation.load(), 0) << "the sum goes on";
    ASSERT_TRUE(testsupport::stopRecordingAndFinish());
}

TEST_F(FrameWriting, AWaitForTheWriterEndsWithTheFrameGivenUpWhenAbortIsSet) {
    ASSERT_TRUE(allocateFrameBuffers());
    movieClock = 0.5f;
    std::atomic<int> polls{0};
    std::atomic<int> appends{0};
    // fetch_add returns the count before adding, so the fourth poll is the one that sets the abort
    // flag. The sink never becomes ready, so the wait can only end by looking at that flag again
    // between polls.
    MovieSink neverReady{[&] {
                             if (polls.fetch_add(1) == 3) pipelineFlags.abortRequested = 1;
                             return false;
                         },
                         [&](const platform::PixelBuffer&, platform::MediaTime) { return ++appends, true; }};
    EXPECT_EQ(appendToMovie(*destBuffer, neverReady), AppendOutcome::GivenUp);
    EXPECT_EQ(appends, 0);
    EXPECT_EQ(movieClock, 0.5f) << "a frame given up does not move the clock";
}

TEST_F(FrameWriting, AWriterThatBecomesReadyTakesTheFrameAtTheClock) {
    ASSERT_TRUE(allocateFrameBuffers());
    movieClock = 0.5f;
    std::atomic<int> polls{0};
    std::vector<std::int64_t> times;
    // Says no twice and yes on the third poll, so the frame has to survive some waiting before it
    // is taken.
    MovieSink slow{[&] { return polls.fetch_add(1) >= 2; },
                   [&](const platform::PixelBuffer& buffer, platform::MediaTime time) {
                       EXPECT_EQ(buffer.baseAddress(), destBuffer->bytes()) << "wrapped, not copied";
                       EXPECT_EQ(buffer.bytesPerRow(), 640u * 4);
                       times.push_back(time.value);
                       return true;
                   }};
    EXPECT_EQ(appendToMovie(*destBuffer, slow), AppendOutcome::Accepted);
    // The clock at 0.5 s gives 500 ms. The frame is stamped first and the clock moves on by 1/24 s
    // afterwards.
    EXPECT_EQ(times, (std::vector<std::int64_t>{500}));
    EXPECT_FLOAT_EQ(movieClock, 0.5f + 1.0f / 24.0f);
}

TEST_F(FrameWriting, AFailureInsideTheStepIsLoggedAndStillClearsWritingBusy) {
    ASSERT_TRUE(allocateFrameBuffers());
    pipelineFlags.recording = 1;
    ingestGrey(50);
    ASSERT_TRUE(pipelineFlags.claimWritingBusy());
    testing::internal::CaptureStderr();
    // Armed just before the step and disarmed right after it, because capturing the log and
    // building strings for the checks allocate memory too.
    allocation_failure::failNth(1);
    updateDestFrame(true);
    allocation_failure::disarm();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Frame writing failed"), std::string::npos);
    // A flag left set would make the next claim fail, and no further frame could be handed on.
    EXPECT_EQ(pipelineFlags.writingBusy, 0);
}

TEST_F(FrameWriting, WithoutAScreenTheFrameIsStillWritten) {
    // No screen is registered in this test, so the step has nobody to report the frame time to and
    // must still append both frames.
    recordFrames(2);
    EXPECT_FLOAT_EQ(movieClock, 2.0f / 24.0f);
}

}  // namespace
