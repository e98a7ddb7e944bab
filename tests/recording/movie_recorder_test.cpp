// Recordings from the record button to the videos folder, with a real movie
// writer and photo library on folders of the test's own.
#include "recording/recording_fixture.h"

#include <QDir>
#include <fstream>

#include "app/recording/save_alerts.h"
#include "app/settings/settings_store.h"
#include "support/movie_file_reader.h"

namespace {

using testsupport::appendFrames;
using testsupport::barFrame;
using testsupport::gridFrame;
using testsupport::previewFrame;
using testsupport::runUntil;
using testsupport::sliderFrame;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

using MovieRecorderTest = testsupport::RecordingTest;
using testsupport::AlertText;
using testsupport::textOf;

TEST_F(MovieRecorderTest, ARecordingIsWrittenSavedAndOfferedForPlaying) {
    captureSettings.MovieFPS = 24.0f;
    std::filesystem::create_directories(root / "Documents");
    // A file already at the movie's path must not stop the new recording. The saved movie is
    // decoded further down, which shows that this text was replaced.
    std::ofstream(moviePath) << "the previous recording";

    recorder->doPhoto();
    EXPECT_EQ(pipelineFlags.recording, 1);
    EXPECT_EQ(screen->recordButtonStates, (std::vector<bool>{true, true}));
    EXPECT_EQ(screen->playButtonStates, (std::vector<bool>{false})) << "disabled while recording";
    EXPECT_EQ(screen->interfaceUpdates, 1);
    EXPECT_EQ(screen->locks, 1);
    EXPECT_EQ(screen->scheduleRestarts, 1);
    EXPECT_EQ(screen->frameTimes, (std::vector<std::uint32_t>{0}));
    EXPECT_EQ(screen->nextFrameTexts, (std::vector<float>{-1.0f}));
    ASSERT_TRUE(movieWriter && movieInput && movieAdaptor);
    EXPECT_EQ(movieWriter->status(), platform::AssetWriterStatus::Writing);
    EXPECT_TRUE(movieInput->expectsMediaDataInRealTime());
    // 3145728 is 3 * 1024 * 1024 bits a second, the rate for 640x480.
    EXPECT_EQ(movieInput->outputSettings().averageBitRate, 3145728.0);
    EXPECT_EQ(movieClock, 0.0f);
    EXPECT_EQ(screen->bar->geometry(), barFrame.translated(-110, 0));
    EXPECT_EQ(screen->slider->geometry(), sliderFrame.translated(-110, 0));

    // The return value is the number of frames the movie accepted, so 5 of 5 means no append was
    // refused.
    ASSERT_EQ(appendFrames(5), 5);
    EXPECT_TRUE(storedNotSaved()) << "marked, and stored, once the first frame is in the movie";

    const std::string log = stopAndWaitForTheAnswer();
    EXPECT_EQ(pipelineFlags.recording, 0);
    EXPECT_EQ(screen->waitViewShows, 1);
    // The list holds the whole history: the two calls of the start stay in front, and the stop
    // adds two that disable the button.
    EXPECT_EQ(screen->recordButtonStates, (std::vector<bool>{true, true, false, false}));
    EXPECT_EQ(screen->playButtonStates.back(), true) << "enabled as soon as the recording stopped";

    // The fixture's recorder notes each pause here, so an empty list means the saving step went
    // straight through.
    EXPECT_TRUE(sleeps.empty()) << "an idle pipeline and a writing writer cost no pause";
    EXPECT_FALSE(contains(log, "Waiting...")) << log;
    EXPECT_FALSE(contains(log, "finishWriting returned NO")) << log;
    for (const char* line : {"videoWriter finished.", "save to photo album started.", "save to photo album finished."}) {
        EXPECT_TRUE(contains(log, line)) << line << " in " << log;
    }
    EXPECT_EQ(pipelineFlags.abortRequested, 0);
    // Writer, input and adaptor are released together. A later start makes its own, so none of
    // them may be left over from this recording.
    EXPECT_FALSE(movieWriter || movieInput || movieAdaptor);
    EXPECT_EQ(screen->unlocks, 1);
    EXPECT_FALSE(screen->unlockedOnMainThread) << "the stop never blocks the main thread";
    EXPECT_EQ(screen->waitViewHides, 1);
    EXPECT_EQ(screen->bar->geometry(), barFrame);
    EXPECT_EQ(screen->slider->geometry(), sliderFrame);
    EXPECT_EQ(screen->preview->geometry(), previewFrame);
    EXPECT_EQ(screen->grid->geometry(), gridFrame);
    EXPECT_EQ(captureSettings.notSaved, 0);
    // The mark is checked twice, in memory and in the store, because the next start reads the
    // stored one.
    EXPECT_FALSE(storedNotSaved());

    const std::vector<std::filesystem::path> movies = savedMovies();
    ASSERT_EQ(movies.size(), 1u);
    const testsupport::MovieFileContents contents = testsupport::readMovieFile(movies[0].string());
    EXPECT_EQ(contents.codecName, "h264");
    EXPECT_EQ(contents.width, 640);
    EXPECT_EQ(contents.height, 480);
    // At 24 frames a second frame n is due at n * 1000 / 24 milliseconds, cut to whole ones: frame
    // 1 at 41.67 gives 41, frame 3 at exactly 125, frame 4 at 166.67 gives 166.
    EXPECT_EQ(contents.ptsMilliseconds, (std::vector<int64_t>{0, 41, 83, 125, 166}));
    const auto frames = testsupport::decodeMovieFramesBgra(movies[0].string());
    ASSERT_EQ(frames.size(), 5u);
    // Index 0 is the blue byte of the top left pixel. A strict comparison of first and last frame
    // fails if the frames were swapped or one picture was repeated.
    EXPECT_LT(frames[0][0], frames[4][0]) << "the frames as recorded, each brighter";

    platform::AlertView* alert = platform::AlertView::visibleAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(textOf(*alert), (AlertText{"Done", "Timelapse saved to the\nCamera Roll.", {"OK", "Play"}}));
    // Index 1 is "Play", the second button of the list above. The play request is then awaited in
    // the event loop.
    alert->dismissWithButtonIndex(1);
    ASSERT_TRUE(runUntil([this] { return screen->plays == 1; }));
}

TEST_F(MovieRecorderTest, StartAsksForTheBitRateOfItsResolution) {
    struct Case {
        int width, height;
        std::uint8_t isHD, isFullHD, isFront;
        double bitsPerSecond;
    };
    // The rates are 3, 10 and 20 times 1024 * 1024. The front camera row differs from the one
    // above it in isFront alone, so it shows that the camera does not change the rate.
    const Case cases[] = {
        {640, 480, 0, 0, 0, 3145728.0},
        {1280, 720, 1, 0, 0, 10485760.0},
        {1280, 720, 1, 0, 1, 10485760.0},
        {1920, 1080, 1, 1, 0, 20971520.0},
    };
    for (const Case& c : cases) {
        captureSettings.Width = c.width;
        captureSettings.Height = c.height;
        captureSettings.isHD = c.isHD;
        captureSettings.isFullHD = c.isFullHD;
        captureSettings.isFront = c.isFront;
        recorder->startRecord();
        // An assertion, not an expectation, because the next lines dereference the input.
        ASSERT_TRUE(movieInput);
        EXPECT_EQ(movieInput->outputSettings().width, c.width);
        EXPECT_EQ(movieInput->outputSettings().height, c.height);
        EXPECT_EQ(movieInput->outputSettings().averageBitRate, c.bitsPerSecond) << c.width << " front " << +c.isFront;
        // Stops without the main loop and releases the writer, so the next pass starts a recording
        // from scratch.
        recorder->stopRecordOnQuit();
        // Gives a save still pending up to 30 seconds to end before the next case records with
        // other settings.
        platform::waitForPendingSaves(std::chrono::steady_clock::now() + std::chrono::seconds(30));
    }
}

TEST_F(MovieRecorderTest, TheSlidesAreNamedAnimationsOfHalfASecond) {
    // Animations must really run here. If they completed at once, the lists of running animations
    // below would be empty by the time they are compared.
    platform::ViewAnimation::setCompletesImmediately(false);
    struct Case {
        const char* what;
        std::uint8_t fourInch;
        int width, height;
        // The geometry expected while recording. Preview and grid grow to the full 568x320 only
        // when both conditions hold, a 4-inch phone and 640x480; the other two rows break one
        // condition each.
        QRect preview, grid;
    };
    const Case cases[] = {
        {"4-inch phone at 640x480", 1, 640, 480, QRect(0, 0, 568, 320), QRect(0, 0, 568, 320)},
        {"4-inch phone at 1280x720", 1, 1280, 720, previewFrame, gridFrame},
        {"another phone at 640x480", 0, 640, 480, previewFrame, gridFrame},
    };
    for (const Case& c : cases) {
        isIPhone5 = c.fourInch;
        captureSettings.Width = c.width;
        captureSettings.Height = c.height;
        captureSettings.isHD = c.width == 1280;
        // The wait after the stop is for a count above zero, so the hide of the case before would
        // satisfy it too early if it were left in.
        screen->waitViewHides = 0;

        recorder->startRecord();
        EXPECT_EQ(platform::ViewAnimation::running(),
                  (std::vector<platform::ViewAnimation::Running>{{"hideSliderBar", 0.5}}))
            << c.what;
        ASSERT_TRUE(runUntil([] { return platform::ViewAnimation::runningCount() == 0; })) << c.what;
        EXPECT_EQ(screen->bar->geometry(), barFrame.translated(-110, 0)) << c.what;
        EXPECT_EQ(screen->slider->geometry(), sliderFrame.translated(-110, 0)) << c.what;
        EXPECT_EQ(screen->preview->geometry(), c.preview) << c.what;
        EXPECT_EQ(screen->grid->geometry(), c.grid) << c.what;

        // Frames are needed for the alert at the end of the pass: a recording without any gets
        // none.
        ASSERT_EQ(appendFrames(2), 2) << c.what;
        recorder->stopRecord();
        // The save ends away from this thread, and hiding the wait view is the sign that its
        // answer has reached the screen. The slide back must have begun by then, which the next
        // check relies on.
        ASSERT_TRUE(runUntil([this] { return screen->waitViewHides > 0; }, 30000)) << c.what;
        EXPECT_EQ(platform::ViewAnimation::running(),
                  (std::vector<platform::ViewAnimation::Running>{{"showSliderBar", 0.5}}))
            << c.what;
        ASSERT_TRUE(runUntil([] { return platform::ViewAnimation::runningCount() == 0; })) << c.what;
        EXPECT_EQ(screen->bar->geometry(), barFrame) << c.what;
        EXPECT_EQ(screen->slider->geometry(), sliderFrame) << c.what;
        EXPECT_EQ(screen->preview->geometry(), previewFrame) << c.what;
        EXPECT_EQ(screen->grid->geometry(), gridFrame) << c.what;
        ASSERT_NE(platform::AlertView::visibleAlert(), nullptr) << c.what;
        // Button 0 is "OK". Dismissing it and draining the events keeps this case's alert from
        // being taken for the next one's.
        platform::AlertView::visibleAlert()->dismissWithButtonIndex(0);
        testsupport::drainEvents();
    }
}

TEST_F(MovieRecorderTest, TheSavingStepWaitsInWholeSecondsForFrameWorkStillUnderWay) {
    struct Case {
        const char* what;
        // Points at the pipeline flag that this case holds busy, or is null when nothing is under
        // way.
        std::atomic<std::uint8_t>* busy;
        std::vector<double> sleeps;
    };
    const Case cases[] = {
        {"idle pipeline", nullptr, {}},
        {"a frame being finished", &pipelineFlags.writingBusy, {1.0, 1.0}},
        {"a frame being drawn", &pipelineFlags.grabbingBusy, {1.0, 1.0}},
    };
    for (const Case& c : cases) {
        // The list is shared by all passes, so pauses noted in an earlier one must go first.
        sleeps.clear();
        recorder->startRecord();
        ASSERT_EQ(appendFrames(1), 1);
        if (c.busy != nullptr) *c.busy = 1;
        // The frame work ends during the second pause.
        testsupport::FakeRecordingScreen& fake = *screen;
        // A second recorder can stop what the first one started because the recording is kept in
        // globals, not in the recorder. Its sleep function returns at once and only notes the
        // pause. With a flag busy, the first call leaves it set, the second clears it, and the
        // next look finds the pipeline idle: two pauses of 1.0, no third.
        MovieRecorder waiting(fake, [&](double seconds) {
            sleeps.push_back(seconds);
            if (sleeps.size() == 2 && c.busy != nullptr) *c.busy = 0;
        });
        testing::internal::CaptureStderr();
        waiting.stopRecordOnQuit();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(sleeps, c.sleeps) << c.what;
        EXPECT_FALSE(contains(log, "Waiting...")) << c.what << ": " << log;
        EXPECT_FALSE(movieWriter) << c.what;
        EXPECT_EQ(pipelineFlags.abortRequested, 0) << c.what;
        // The save has to be over before the next pass starts a new recording.
        ASSERT_TRUE(platform::waitForPendingSaves(std::chrono::steady_clock::now() + std::chrono::seconds(30)));
    }
}

TEST_F(MovieRecorderTest, ARecordingWithoutFramesGetsNoAlert) {
    recorder->doPhoto();
    const std::string log = stopAndWaitForTheAnswer();
    // Our library takes no movie without frames; there was nothing to save.
    EXPECT_TRUE(contains(log, "error saving to photo album")) << log;
    EXPECT_EQ(platform::AlertView::visibleAlert(), nullptr);
    // The mark is set with the first frame in the movie, so without frames it never went up and no
    // later start offers an empty movie.
    EXPECT_EQ(captureSettings.notSaved, 0);
    EXPECT_FALSE(storedNotSaved());
    EXPECT_EQ(screen->bar->geometry(), barFrame) << "the slider comes back all the same";
    // Still the value from the start of the recording: the button is not enabled again, unlike
    // after a recording with frames.
    EXPECT_EQ(screen->playButtonStates.back(), false);
    EXPECT_EQ(pipelineFlags.abortRequested, 0);
}

TEST_F(MovieRecorderTest, AVideosFolderThatCannotBeWrittenGivesTheErrorAndKeepsTheMark) {
    std::filesystem::create_directories(root / "Videos");
    // A regular file in the middle of the path makes it impossible to create the folder below it,
    // whatever rights the user running the test has.
    std::ofstream(root / "Videos" / "plain file") << "x";
    const std::string unwritable = (root / "Videos" / "plain file" / "Timelapse").string();
    platform::setSavedVideosFolder(unwritable);

    recorder->doPhoto();
    ASSERT_EQ(appendFrames(3), 3);
    const std::string log = stopAndWaitForTheAnswer();
    EXPECT_TRUE(contains(log, "error saving to photo album\n")) << log;
    EXPECT_TRUE(contains(log, "Error is: The videos folder " + unwritable + " cannot be written")) << log;
    platform::AlertView* alert = platform::AlertView::visibleAlert();
    ASSERT_NE(alert, nullptr);
    // The error alert has "OK" alone, with no "Play", and its text is built from the folder that
    // failed.
    EXPECT_EQ(textOf(*alert), (AlertText{"Error", saveErrorMessage(unwritable), {"OK"}}));
    EXPECT_TRUE(contains(alert->message().toStdString(), unwritable));
    // The picture goes below the working directory for people to look at; no check depends on it.
    QDir().mkpath("screenshots");
    window.grab().save("screenshots/save_error_alert.png");
    alert->dismissWithButtonIndex(0);
    testsupport::drainEvents();
    EXPECT_EQ(screen->plays, 0);

    EXPECT_EQ(screen->bar->geometry(), barFrame);
    EXPECT_TRUE(std::filesystem::exists(moviePath)) << "the movie stays on disk";
    // The next start finds the mark and offers the movie.
    captureSettings.resetToDefaults();
    // The settings in memory were just reset, so a mark of 1 after loading can only come from the
    // store.
    loadSettings();
    EXPECT_EQ(captureSettings.notSaved, 1);
}

TEST_F(MovieRecorderTest, AWriterThatCannotBeMadeEndsInTheErrorAlert) {
    std::filesystem::create_directories(root);
    std::ofstream(root / "not a folder") << "x";
    // Keeps what building the path prints out of the test output. The capture has to end before
    // the next begins, since googletest allows one stderr capture at a time.
    testing::internal::CaptureStderr();
    // The parent of this folder is a regular file, so neither the folder nor a movie in it can be
    // created.
    platform::setDocumentsFolder((root / "not a folder" / "Documents").string());
    buildMoviePath();
    testing::internal::GetCapturedStderr();

    recorder->doPhoto();
    EXPECT_FALSE(movieWriter);
    EXPECT_EQ(pipelineFlags.recording, 1) << "the recording runs on";
    EXPECT_EQ(appendFrames(3), 0) << "every append is refused";
    // The clock moves on even though the frames are refused, so the recording looks the same to
    // the user until it is stopped.
    EXPECT_GT(movieClock, 0.0f);

    const std::string log = stopAndWaitForTheAnswer();
    EXPECT_TRUE(contains(log, "finishWriting returned NO")) << log;
    EXPECT_TRUE(contains(log, "Error is: The movie " + moviePath + " cannot be found")) << log;
    platform::AlertView* alert = platform::AlertView::visibleAlert();
    ASSERT_NE(alert, nullptr) << "the user learns that nothing was saved";
    EXPECT_EQ(alert->title(), "Error");
    EXPECT_EQ(pipelineFlags.abortRequested, 0);
    EXPECT_TRUE(savedMovies().empty());
    // The lock taken at the start must be given back on the failing path too, and exactly once.
    EXPECT_EQ(screen->unlocks, 1);
}

TEST_F(MovieRecorderTest, TerminationWhileIdleDoesNothing) {
    testing::internal::CaptureStderr();
    recorder->tryToSave();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // These are counts, so a sum of 0 means that each of them is 0.
    EXPECT_EQ(screen->locks + screen->unlocks + screen->waitViewShows, 0);
    EXPECT_TRUE(screen->recordButtonStates.empty());
    EXPECT_TRUE(savedMovies().empty());
}

TEST_F(MovieRecorderTest, TerminationDuringARecordingSavesTheMovieBeforeItReturns) {
    recorder->doPhoto();
    ASSERT_EQ(appendFrames(4), 4);
    testing::internal::CaptureStderr();
    // The call has to do the whole job before it returns: finish the movie, hand it to the library
    // and take in the answer. The checks below follow without running the event loop.
    recorder->tryToSave();
    const std::string log = testing::internal::GetCapturedStderr();

    // No run of the main loop since: it may never run again.
    EXPECT_TRUE(contains(log, "Trying to save recorded video.")) << log;
    const std::vector<std::filesystem::path> movies = savedMovies();
    ASSERT_EQ(movies.size(), 1u) << "the photo library has taken the movie";
    EXPECT_EQ(testsupport::readMovieFile(movies[0].string()).ptsMilliseconds.size(), 4u);
    EXPECT_FALSE(storedNotSaved()) << "its answer has come, and cleared the mark";
    EXPECT_EQ(pipelineFlags.recording, 0);
    EXPECT_EQ(screen->waitViewShows, 0);
    EXPECT_EQ(screen->recordButtonStates, (std::vector<bool>{true, true})) << "the button is left as it is";
    EXPECT_EQ(screen->unlocks, 1);
    // Here the saving step runs on the calling thread, whereas a stop by the button unlocks from a
    // thread of its own.
    EXPECT_TRUE(screen->unlockedOnMainThread);
}

TEST_F(MovieRecorderTest, TerminationWaitsForASaveThatAStopBegan) {
    recorder->doPhoto();
    ASSERT_EQ(appendFrames(3), 3);
    recorder->doPhoto();  // the saving step starts on a thread of its own
    // The recording has already stopped, so there is nothing left to stop, but a save is under way
    // and the call must wait for it.
    recorder->tryToSave();
    EXPECT_EQ(savedMovies().size(), 1u);
    EXPECT_FALSE(storedNotSaved());
    // Checked without running the loop in between, so the main thread's part of the answer was
    // also dealt with inside tryToSave().
    EXPECT_EQ(screen->waitViewHides, 1);
}

TEST_F(MovieRecorderTest, ASaveThatOutlastsTheBoundLeavesTheMark) {
    // With no patience at all the wait is over before the save can answer, which forces the path
    // that gives up.
    recorder->setTerminationPatience(std::chrono::milliseconds(0));
    recorder->doPhoto();
    ASSERT_EQ(appendFrames(3), 3);
    testing::internal::CaptureStderr();
    recorder->tryToSave();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(contains(log, "did not finish saving")) << log;
    EXPECT_TRUE(storedNotSaved()) << "the next start offers the movie";
    // Had the process lived on, the answer would still have come.
    ASSERT_TRUE(runUntil([this] { return screen->waitViewHides == 1; }, 30000));
    EXPECT_FALSE(storedNotSaved());
}

}  // namespace
