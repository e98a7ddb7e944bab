/*
 * Lets recording tests run the real MovieRecorder against a screen that only notes what it is
 * told. SetUp points the global settings, folders and key window at the test's own, then links
 * screen and recorder both ways. Frames enter through appendFrames, which works on the global
 * writer, clock and flags, and stopAndWaitForTheAnswer ends a recording and runs the main loop
 * until the save has been answered. Those globals outlive a test, so TearDown lets pending work
 * finish first, and then clears them and takes the objects apart.
 */
#pragma once
// A main screen made of plain views, a documents folder, a videos folder and
// a settings file of the test's own, and a frame road that appends frames the
// way the frame writing does.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QWidget>
#include <atomic>
#include <ostream>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/recording/movie_path.h"
#include "app/recording/movie_playback.h"
#include "app/recording/movie_recorder.h"
#include "app/recording/movie_writer_state.h"
#include "app/recording/recording_screen.h"
#include "app/recording/unsaved_mark.h"
#include "platform/base/serial_queue.h"
#include "platform/media/asset_writer_input.h"
#include "platform/media/media_time.h"
#include "platform/media/photo_library.h"
#include "platform/media/pixel_buffer.h"
#include "platform/media/pixel_buffer_adaptor.h"
#include "platform/shell/documents_folder.h"
#include "platform/shell/key_window.h"
#include "platform/shell/main_thread.h"
#include "platform/shell/user_defaults.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/view_animation.h"
#include "platform/qt_test_application.h"
#include "settings/capture_settings.h"
#include "settings/device_class.h"
#include "settings/pipeline_flags.h"

namespace testsupport {

// The 4-inch phone's layout of the views that slide.
inline const QRect barFrame(0, 0, 60, 320);
inline const QRect sliderFrame(10, 10, 40, 300);
// The bar takes 60 of the 568 points, which leaves 508 for the preview. The grid below keeps its
// full width of 568 and is shifted by half the bar, 30.
inline const QRect previewFrame(60, 0, 508, 320);
inline const QRect gridFrame(30, 0, 568, 320);

class FakeRecordingScreen : public RecordingScreen {
public:
    // The four views are children of the window, which deletes them, so this class has no
    // destructor and its pointers are valid only as long as the window lives.
    explicit FakeRecordingScreen(QWidget* window)
        : bar(new QWidget(window)), slider(new QWidget(window)), preview(new QWidget(window)), grid(new QWidget(window)) {
        bar->setGeometry(barFrame);
        slider->setGeometry(sliderFrame);
        preview->setGeometry(previewFrame);
        grid->setGeometry(gridFrame);
    }

    void setRecordButtonSelected(bool selected) override { recordButtonStates.push_back(selected); }
    void setPlayButtonEnabled(bool enabled) override { playButtonStates.push_back(enabled); }
    void updateInterface() override { ++interfaceUpdates; }
    void updateFrameTime(std::uint32_t milliseconds) override { frameTimes.push_back(milliseconds); }
    void updateNextFrameText(float seconds) override { nextFrameTexts.push_back(seconds); }
    QWidget* sliderBar() const override { return bar; }
    QWidget* sliderBlur() const override { return slider; }
    QWidget* previewLayer() const override { return preview; }
    QWidget* gridLines() const override { return grid; }
    void lockExposureAndFocus() override { ++locks; }
    // Both fields written here are atomic, so the call may come from another thread while the test
    // reads them. The flag describes the latest call alone.
    void unlockExposureAndFocus() override {
        ++unlocks;
        unlockedOnMainThread = platform::isMainThread();
    }
    void restartFrameSchedule() override { ++scheduleRestarts; }
    void showWaitView() override { ++waitViewShows; }
    void hideWaitView() override { ++waitViewHides; }
    void doPlay() override { ++plays; }
    // Counts the request and then passes it to the real recorder, so a test that presses "Save"
    // goes through the whole save. Without a recorder the call is only counted.
    void saveUnsaved() override {
        ++unsavedSaves;
        if (recorder != nullptr) recorder->saveUnsaved();
    }

    QWidget* bar;
    QWidget* slider;
    QWidget* preview;
    QWidget* grid;
    // Not owned. It is set after construction because the recorder's constructor needs the screen
    // first.
    MovieRecorder* recorder = nullptr;
    std::vector<bool> recordButtonStates, playButtonStates;
    std::vector<std::uint32_t> frameTimes;
    std::vector<float> nextFrameTexts;
    int interfaceUpdates = 0, locks = 0, scheduleRestarts = 0, waitViewShows = 0, waitViewHides = 0, plays = 0,
        unsavedSaves = 0;
    std::atomic<int> unlocks{0};
    std::atomic<bool> unlockedOnMainThread{false};
};

// Appends `count` frames on a thread of their own, the way the frame writing
// does for due frames: it claims writingBusy, leaves the writer alone once
// abortRequested is set, appends at movieClock's time and advances the clock
// whether or not the append was taken. Each frame is one grey, a little
// brighter than the one before. The number of frames the writer took.
inline int appendFrames(int count) {
    int accepted = 0;
    std::thread road([&] {
        const int width = captureSettings.Width;
        const int height = captureSettings.Height;
        // Four bytes per pixel for BGRA. The cast comes first so that the whole product is
        // computed in size_t rather than int.
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
        for (int i = 0; i < count; ++i) {
            // A frame that finds the writer busy is dropped, not tried again, so fewer than
            // `count` frames may be offered.
            if (!pipelineFlags.claimWritingBusy()) continue;
            if (pipelineFlags.recording && !pipelineFlags.abortRequested) {
                // The greys run 40, 70, 100 and so on up to 250 at i = 7. From i = 8 the value no
                // longer fits a byte: 280 becomes 24. The fourth byte of each pixel gets the same
                // value.
                std::fill(pixels.begin(), pixels.end(), static_cast<std::uint8_t>(40 + 30 * i));
                // The abort flag is part of the condition because an input that never becomes
                // ready would otherwise hold this thread, and the join below, for good.
                while (!movieInput->isReadyForMoreMediaData() && !pipelineFlags.abortRequested) {
                    platform::sleepForSeconds(0.01);
                }
                auto buffer = platform::PixelBuffer::createWithBytes(width, height, platform::PixelFormatBGRA,
                                                                     pixels.data(), width * 4);
                // Seconds become whole milliseconds by cutting off the fraction: at 24 frames per
                // second the second frame has the clock at 0.04167 and is stamped 41/1000.
                const auto time = platform::MediaTime(static_cast<std::int32_t>(movieClock * 1000.0f), 1000);
                if (movieAdaptor && buffer && movieAdaptor->appendPixelBuffer(*buffer, time)) {
                    ++accepted;
                    // Called only for a frame the writer took, so a refused frame cannot mark the
                    // movie as unsaved.
                    noteFrameAppended();
                }
                movieClock = 1.0f / captureSettings.MovieFPS + movieClock;
            }
            // Gives the claim back on the path without a recording too. Otherwise the next claim
            // would fail and the remaining frames would be skipped.
            pipelineFlags.writingBusy = 0;
        }
    });
    // The lambda holds `accepted` and `count` by reference, so the thread must end before this
    // function returns. The join also makes the plain int `accepted` readable here.
    road.join();
    return accepted;
}

// What an alert says, as one record: title, message, button titles.
struct AlertText {
    std::string title;
    std::string message;
    std::vector<std::string> buttons;
    // Compares title, message and buttons in order, so one EXPECT_EQ checks a whole alert.
    bool operator==(const AlertText&) const = default;
};

// Copies the texts into strings of its own, so the record stays usable after the alert has been
// dismissed.
inline AlertText textOf(const platform::AlertView& alert) {
    AlertText text{alert.title().toStdString(), alert.message().toStdString(), {}};
    for (int i = 0; i < alert.numberOfButtons(); ++i) text.buttons.push_back(alert.buttonTitle(i).toStdString());
    return text;
}

// GoogleTest finds this operator through the namespace of AlertText and prints a failed comparison
// with it, for example "Error" / "message" [OK].
inline std::ostream& operator<<(std::ostream& out, const AlertText& text) {
    out << '"' << text.title << "\" / \"" << text.message << '"';
    for (const std::string& button : text.buttons) out << " [" << button << "]";
    return out;
}

class RecordingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed assertion leaves SetUp here. GoogleTest then skips the test body but still runs
        // TearDown, which therefore has to cope with an empty screen and recorder.
        ASSERT_TRUE(folder_.isValid());
        root = std::filesystem::path(folder_.path().toStdString());
        platform::UserDefaults::setStandardFile((root / "settings.ini").string());
        captureSettings.resetToDefaults();
        // Set before buildMoviePath, so that the path is built while the test's own folder is in
        // force.
        platform::setDocumentsFolder((root / "Documents").string());
        buildMoviePath();
        library = root / "Videos" / "Timelapse";
        platform::setSavedVideosFolder(library.string());
        isIPhone5 = 1;
        window.resize(568, 320);
        window.show();
        platform::setKeyWindow(&window);
        screen = std::make_unique<FakeRecordingScreen>(&window);
        // The function handed over only notes the seconds asked for, so a test can check the
        // pauses without waiting through them.
        recorder = std::make_unique<MovieRecorder>(*screen, [this](double seconds) { sleeps.push_back(seconds); });
        screen->recorder = recorder.get();
        recordingScreen = screen.get();
        // A test that wants to see a slide under way has to switch this off again after SetUp.
        platform::ViewAnimation::setCompletesImmediately(true);
    }

    // The order matters: saves still under way and alerts still open can lead to calls on the
    // screen, so they are brought to an end before the screen and the recorder go.
    void TearDown() override {
        platform::waitForPendingSaves(std::chrono::steady_clock::now() + std::chrono::seconds(30));
        while (platform::AlertView* alert = platform::AlertView::visibleAlert()) alert->dismissWithButtonIndex(0);
        // A dismissed alert may leave its action to a later pass of the main loop. That pass has
        // to run while the screen still exists.
        drainEvents();
        recordingScreen = nullptr;
        // The recorder was built with a reference to the screen, so it goes first.
        recorder.reset();
        screen.reset();
        platform::ViewAnimation::setCompletesImmediately(false);
        platform::setKeyWindow(nullptr);
        movieAdaptor.reset();
        movieInput.reset();
        movieWriter.reset();
        movieClock = 0.0f;
        pipelineFlags.recording = 0;
        pipelineFlags.abortRequested = 0;
        pipelineFlags.writingBusy = 0;
        pipelineFlags.grabbingBusy = 0;
        isIPhone5 = 0;
        captureSettings.resetToDefaults();
        platform::setSavedVideosFolder("");
        platform::setDocumentsFolder("");
        platform::UserDefaults::setStandardFile(platform::UserDefaults::defaultFilePath());
    }

    // The movies in the videos folder.
    std::vector<std::filesystem::path> savedMovies() const {
        std::vector<std::filesystem::path> files;
        // A directory_iterator on a missing folder would throw. A folder that was never created
        // therefore counts as no movies.
        if (std::filesystem::is_directory(library)) {
            for (const auto& entry : std::filesystem::directory_iterator(library)) files.push_back(entry.path());
        }
        return files;
    }

    // Stops the recording with the record button and runs the main loop until
    // the photo library's answer has hidden the wait view; what was logged.
    std::string stopAndWaitForTheAnswer() {
        // GoogleTest allows one capture of stderr at a time, so a test must not have its own
        // running when it calls this.
        testing::internal::CaptureStderr();
        recorder->doPhoto();
        // The count runs from the start of the test, so this waits only for the first hide. After
        // an earlier one the condition is true at once.
        const bool answered = runUntil([this] { return screen->waitViewHides > 0; }, 30000);
        drainEvents();
        const std::string log = testing::internal::GetCapturedStderr();
        // Checked after the capture has been collected, so a timeout does not leave stderr
        // redirected.
        EXPECT_TRUE(answered);
        return log;
    }

    // Reads the stored value, not captureSettings.notSaved, and so shows what a later start would
    // find.
    static bool storedNotSaved() { return platform::UserDefaults::standard().boolForKey("notSaved"); }

    // Members are destroyed in reverse order, so the folder outlasts the window, the screen and
    // the recorder.
    QTemporaryDir folder_;
    std::filesystem::path root;
    std::filesystem::path library;
    QWidget window;
    std::unique_ptr<FakeRecordingScreen> screen;
    std::unique_ptr<MovieRecorder> recorder;
    std::vector<double> sleeps;
};

}  // namespace testsupport
