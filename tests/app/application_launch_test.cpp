// The whole application in this process: the delegate's launch, the main
// screen's start-up with the built-in camera, and what the shell tells it
// afterwards, each run through the platform's own program entry.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/capture/frame_buffers.h"
#include "app/capture/main_screen_link.h"
#include "app/capture/video_grabber.h"
#include "app/recording/movie_writer_state.h"
#include "app/screens/varnik_view_controller.h"
#include "app/settings/settings_store.h"
#include "app/varnik_app_delegate.h"
#include "platform/media/photo_library.h"
#include "platform/qt_test_application.h"
#include "platform/shell/application.h"
#include "platform/shell/device.h"
#include "platform/shell/documents_folder.h"
#include "platform/shell/key_window.h"
#include "platform/shell/notification_center.h"
#include "platform/shell/user_defaults.h"
#include "platform/ui/alert_view.h"
#include "settings/capture_settings.h"
#include "settings/pipeline_flags.h"
#include "support/file_bytes.h"
#include "support/frame_road.h"
#include "support/recording_writer.h"
#include "support/scene_samples.h"
#include "support/text_occurrences.h"

namespace {

// The log less what a sanitizer wrote into it, between its rules of "=".
std::string withoutSanitizerReports(const std::string& log) {
    // Rules are taken in pairs: text before an opening rule is kept and the search goes on after
    // the closing one, so "a", rule, "x", rule, "b" gives "a" and "b".
    const std::string rule = "==================\n";
    std::string out;
    std::size_t at = 0;
    for (;;) {
        const std::size_t open = log.find(rule, at);
        if (open == std::string::npos) return out + log.substr(at);
        out += log.substr(at, open - at);
        const std::size_t close = log.find(rule, open + rule.size());
        // A report with no closing rule runs to the end of the log, so everything after its
        // opening is dropped.
        if (close == std::string::npos) return out;
        at = close + rule.size();
    }
}

// A missing buffer counts as not zero, so that a launch which made none fails the check instead of
// passing it.
bool allZero(const FrameBuffer* buffer) {
    if (buffer == nullptr) return false;
    for (std::size_t i = 0; i < buffer->byteCount(); ++i) {
        if (buffer->bytes()[i] != 0) return false;
    }
    return true;
}

// What the launch had done by the time the ad-network client was started.
struct AtClientStart {
    int starts = 0;
    std::string log;  // everything logged until then
    bool screenRegistered = false;
    bool rootIsTheMainScreen = false;
    // Shared ownership keeps the buffers alive after the application has let go of them, so a test
    // can still compare and measure them once the run is over.
    std::shared_ptr<FrameBuffer> source, dest;
    // Set by a test that runs without the preview: only then does the camera
    // leave the buffers alone, so that the main thread may read them.
    bool readBuffers = false;
    bool sourceZero = false, destZero = false;
};

// Records its starts; `then` runs from the run loop after the first.
class FakeAdClient : public platform::AdNetworkClient {
public:
    // Keeps a reference to `seen`, which must therefore outlive the client.
    FakeAdClient(AtClientStart& seen, std::function<void()> then, bool viewVisible = false)
        : seen_(seen), then_(std::move(then)), viewVisible_(viewVisible) {}

    void start(const std::string&, const std::string&, platform::AdNetworkDelegate* delegate) override {
        // Every start is counted, but only the first is recorded and schedules `then`. A record
        // reused from an earlier run would make this return at once.
        if (seen_.starts++ > 0) return;
        delegate_ = delegate;
        // Ends the capture that run() began and opens a new one, which splits the log at this
        // moment; run() joins the halves again. A capture must be active when this is called.
        seen_.log = testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        seen_.screenRegistered = mainViewController.load() != nullptr;
        // The null test comes first because two null pointers would otherwise compare equal and
        // pass for a match.
        seen_.rootIsTheMainScreen = platform::rootViewController() != nullptr &&
                                    platform::rootViewController() == dynamic_cast<VarnikViewController*>(
                                                                          mainViewController.load());
        seen_.source = sourceBuffer;
        seen_.dest = destBuffer;
        if (seen_.readBuffers) {
            seen_.sourceZero = allZero(sourceBuffer.get());
            seen_.destZero = allZero(destBuffer.get());
        }
        // Called directly, the script would run in the middle of the launch, before start() had
        // returned to its caller.
        QTimer::singleShot(0, then_);
    }
    bool hasStarted() const override { return seen_.starts > 0; }
    bool isAnyViewVisible() const override { return viewVisible_; }
    platform::AdNetworkDelegate* delegate() const { return delegate_; }

private:
    AtClientStart& seen_;
    std::function<void()> then_;
    bool viewVisible_;
    platform::AdNetworkDelegate* delegate_ = nullptr;
};

// Points the settings file, the documents folder and the saved-videos folder into a temporary
// directory for each test, and TearDown() sets all three again. A test usually calls
// storeSettings(), then run(), and then examines seen_, status_, the log and the files left in the
// directory.
class Launch : public ::testing::Test {
protected:
    void SetUp() override {
        // If this fails, the test body is skipped, but TearDown() still runs.
        ASSERT_TRUE(folder_.isValid());
        platform::UserDefaults::setStandardFile(settingsFile());
        platform::setDocumentsFolder(path("Documents"));
        platform::setSavedVideosFolder(path("Videos"));
        testsupport::resetFrameRoad();
        // The flags are shared by the whole process, so a stop requested in an earlier test could
        // otherwise still be standing.
        pipelineFlags.abortRequested = 0;
    }
    void TearDown() override {
        testsupport::resetFrameRoad();
        platform::setSavedVideosFolder("");
        platform::setDocumentsFolder("");
        platform::UserDefaults::setStandardFile(platform::UserDefaults::defaultFilePath());
    }

    std::string path(const std::string& name) const { return folder_.filePath(QString::fromStdString(name)).toStdString(); }
    std::string settingsFile() const { return path("settings.ini"); }

    // The settings an earlier run left: the defaults with `change` made.
    void storeSettings(const std::function<void()>& change) {
        // The record outlives each test; starting from the defaults keeps the changes of one test
        // out of the next one's file.
        captureSettings.resetToDefaults();
        change();
        saveSettings();
        captureSettings.resetToDefaults();  // the launch must read them back
    }

    // Launches the program on the 4-inch phone, runs `script` from the run
    // loop once the launch is over, then terminates. The log of the run.
    std::string run(const std::function<void(VarnikAppDelegate&)>& script, bool adViewVisible = false) {
        // argv needs writable characters, which string literals are not; static storage also keeps
        // the text in place after this function returns.
        static char name[] = "tiltshift-timelapse";
        static char device[] = "--device=phone4";
        char* argv[] = {name, device, nullptr};
        VarnikAppDelegate* delegate = nullptr;
        // Captures `delegate` and `script` by reference, so it may run only while
        // applicationMain() is on the stack. The terminate() after the script is what ends the
        // run, even when an ASSERT has left the script early.
        auto then = [&] {
            script(*delegate);
            platform::Application::shared().terminate();
        };
        // Must come before applicationMain(), because the fake client closes this capture when it
        // is started.
        testing::internal::CaptureStderr();
        status_ = platform::applicationMain(2, argv, [&] {
            auto made = std::make_unique<VarnikAppDelegate>(std::make_unique<FakeAdClient>(seen_, then, adViewVisible));
            // The raw pointer is noted before ownership passes to the caller; it is for use by the
            // script only, while the program runs.
            delegate = made.get();
            return made;
        });
        return seen_.log + testing::internal::GetCapturedStderr();
    }

    QTemporaryDir folder_;
    AtClientStart seen_;
    // Starts at a value other than 0, so that a run which set no status cannot pass for a
    // successful exit.
    int status_ = -1;
};

TEST_F(Launch, InitComesFirstAndTheMainScreenIsUpBeforeTheClientStarts) {
    const std::string log = run([](VarnikAppDelegate& delegate) {
        EXPECT_NE(delegate.window(), nullptr);
        EXPECT_NE(delegate.viewController(), nullptr);
        EXPECT_TRUE(delegate.adClient().hasStarted());
    });
    EXPECT_EQ(status_, 0);
    EXPECT_EQ(seen_.starts, 1);
    // rfind() with position 0 can match only at the very beginning, which makes this a test that
    // the log starts with "Init".
    EXPECT_EQ(withoutSanitizerReports(seen_.log).rfind("Init\n", 0), 0u) << seen_.log;
    EXPECT_TRUE(seen_.screenRegistered) << "the start-up registers the screen before the client starts";
    EXPECT_TRUE(seen_.rootIsTheMainScreen);
    EXPECT_NE(seen_.source, nullptr) << "the start-up made the frame buffers";
    EXPECT_EQ(mainViewController.load(), nullptr) << "the screen unregisters when it goes";
}

// Runs the launch twice: with drag shutter off both globals must name one buffer, and with it on
// they must name two.
TEST_F(Launch, FrameBuffersAtLaunchFollowDragShutter) {
    struct Case {
        bool dragShutter;
        bool distinct;
    };
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.dragShutter ? "drag shutter on" : "drag shutter off");
        // A fresh record is needed for each pass: with `starts` still at 1 the client would never
        // schedule the script, and so nothing would terminate the second run.
        seen_ = AtClientStart{};
        seen_.readBuffers = true;
        // Without the preview the camera leaves the buffers alone while idle.
        storeSettings([&] {
            captureSettings.isDragShutter = c.dragShutter;
            captureSettings.isPreview = 0;
        });
        run([](VarnikAppDelegate&) {});
        ASSERT_NE(seen_.source, nullptr);
        ASSERT_NE(seen_.dest, nullptr);
        // Compares the pointers, not the contents.
        EXPECT_EQ(seen_.source != seen_.dest, c.distinct);
        // 640 by 480 are the default Width and Height, which storeSettings() left unchanged.
        EXPECT_EQ(seen_.source->width, 640);
        EXPECT_EQ(seen_.source->height, 480);
        // These two were determined inside start(), while the application still held the buffers,
        // and are not read from them now.
        EXPECT_TRUE(seen_.sourceZero);
        EXPECT_TRUE(seen_.destZero);
        EXPECT_EQ(sourceBuffer, nullptr) << "unloading frees them";
        EXPECT_EQ(destBuffer, nullptr);
    }
}

// Notes the state of the screen's controls at the moment an alert is put
// over the key window.
class AlertWatcher : public QObject {
public:
    // The initial values are the opposite of what the test expects, so an alert that comes before
    // the controls exist fails the checks.
    struct Seen {
        QString title;
        bool gridHidden = false;
        bool lengthHidden = false;
        bool playEnabled = true;
    };
    std::vector<Seen> seen;

protected:
    // Installed on the application object, this sees the events of every object in the main
    // thread, and it returns false throughout so that none is swallowed. ChildAdded is delivered
    // synchronously, so the controls are read at the very moment the alert gets its parent.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ChildAdded) return false;
        // The cast succeeds only for an alert that is fully constructed before it is given its
        // parent; during its base constructor it would not yet be recognised as an AlertView.
        auto* alert = qobject_cast<platform::AlertView*>(static_cast<QChildEvent*>(event)->child());
        auto* screen = dynamic_cast<VarnikViewController*>(mainViewController.load());
        if (alert == nullptr || watched != platform::keyWindow()) return false;
        Seen s{alert->title()};
        if (screen != nullptr && screen->gridLines() != nullptr && screen->txtLength() != nullptr &&
            screen->btnPlay() != nullptr) {
            s.gridHidden = screen->gridLines()->isHidden();
            s.lengthHidden = screen->txtLength()->isHidden();
            s.playEnabled = screen->btnPlay()->isEnabled();
        }
        seen.push_back(s);
        return false;
    }
};

TEST_F(Launch, AnUnsavedMovieIsOfferedOnceTheControlsHaveTheirState) {
    for (const bool notSaved : {true, false}) {
        SCOPED_TRACE(notSaved ? "notSaved set" : "notSaved clear");
        seen_ = AtClientStart{};
        storeSettings([&] {
            captureSettings.notSaved = notSaved;
            captureSettings.isShowGrid = 0;
        });
        AlertWatcher watcher;
        // Installed before the launch, because the offer may come before the script has its turn.
        qApp->installEventFilter(&watcher);
        bool offerOnScreen = false;
        run([&](VarnikAppDelegate&) {
            // On top: what lies in the middle of the window is the alert's.
            const auto offerShown = [&] {
                platform::AlertView* alert = platform::AlertView::visibleAlert();
                QWidget* window = platform::keyWindow();
                // childAt() gives the topmost visible child at that point, so an alert covered by
                // another widget does not count as shown.
                QWidget* middle = window->childAt(window->rect().center());
                return alert != nullptr && alert->title() == "Warning" && middle != nullptr &&
                       (middle == alert || alert->isAncestorOf(middle));
            };
            // Without the mark, a short look is enough to see an alert that should not come.
            offerOnScreen = testsupport::runUntil(offerShown, notSaved ? 10000 : 500);
        });
        qApp->removeEventFilter(&watcher);
        EXPECT_EQ(offerOnScreen, notSaved);
        if (!notSaved) {
            // Stronger than finding no alert at the end: none may have been put over the window at
            // any time during the run.
            EXPECT_TRUE(watcher.seen.empty());
            continue;
        }
        // Has to be an ASSERT, since the lines below index the first entry.
        ASSERT_EQ(watcher.seen.size(), 1u);
        EXPECT_EQ(watcher.seen[0].title, "Warning");
        EXPECT_TRUE(watcher.seen[0].gridHidden) << "the grid switched off, before the offer";
        EXPECT_TRUE(watcher.seen[0].lengthHidden) << "no recording labels while idle, before the offer";
        EXPECT_FALSE(watcher.seen[0].playEnabled) << "nothing to play yet, before the offer";
    }
}

// Until the recording has appended frames and is still running.
bool recordFrames(VarnikAppDelegate& delegate) {
    delegate.viewController()->doPhoto();
    return testsupport::runUntil([] { return static_cast<float>(movieClock) > 0.0f; }, 60000);
}

bool savedAndToldDone() {
    // Asks for all three at once: cleared flags alone would not show that the user has been told,
    // and the alert alone would not show that the pipeline has come to rest.
    return testsupport::runUntil([] {
        platform::AlertView* alert = platform::AlertView::visibleAlert();
        return pipelineFlags.recording == 0 && pipelineFlags.abortRequested == 0 && alert != nullptr &&
               alert->title() == "Done";
    }, 60000);
}

std::vector<std::filesystem::path> filesIn(const std::string& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    // With the error code, a folder that was never created gives an empty list instead of an
    // exception, which the tests expecting no videos rely on.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    return files;
}

TEST_F(Launch, ResigningActiveStopsARunningRecordingOnce) {
    // With 0 every camera frame is taken, so the recording gets its first frames without waiting
    // out the default 1000 ms.
    storeSettings([] { captureSettings.Interval = 0; });
    bool stopped = false;
    const std::string log = run([&](VarnikAppDelegate& delegate) {
        // A failure here leaves only the lambda; `stopped` then stays false, and the check after
        // the run fails too.
        ASSERT_TRUE(recordFrames(delegate));
        platform::Application::shared().resignActive();
        // A second word of the same, before the main loop has acted on the first.
        platform::NotificationCenter::defaultCenter().post(platform::applicationWillResignActiveNotification,
                                                           &platform::Application::shared());
        stopped = savedAndToldDone();
        // Lets work queued by the second notification run before the flag is read; handling it as
        // a fresh toggle would show up as a new recording.
        testsupport::drainEvents();
        EXPECT_EQ(pipelineFlags.recording, 0) << "stopped, and not started again";
    });
    EXPECT_TRUE(stopped) << log;
    EXPECT_EQ(testsupport::occurrences(log, "videoWriter finished."), 1) << log;
    EXPECT_EQ(testsupport::occurrences(log, "Trying to save recorded video."), 0) << "nothing left to save at the end";
    EXPECT_EQ(filesIn(path("Videos")).size(), 1u);
}

TEST_F(Launch, ResigningActiveWhileIdleDoesNothing) {
    // Changes nothing, but writes the settings file, so that there are bytes to compare after the
    // run.
    storeSettings([] {});
    const std::string before = readFileBytes(settingsFile());
    // Starts as true so that the test fails if the script never runs.
    bool alertShown = true;
    const std::string log = run([&](VarnikAppDelegate&) {
        platform::Application::shared().resignActive();
        platform::NotificationCenter::defaultCenter().post(platform::applicationWillResignActiveNotification,
                                                           &platform::Application::shared());
        testsupport::drainEvents();
        alertShown = platform::AlertView::visibleAlert() != nullptr;
        EXPECT_EQ(pipelineFlags.recording, 0);
    });
    EXPECT_FALSE(alertShown);
    EXPECT_EQ(testsupport::occurrences(log, "videoWriter finished."), 0) << log;
    EXPECT_TRUE(filesIn(path("Videos")).empty());
    EXPECT_EQ(readFileBytes(settingsFile()), before);
}

TEST_F(Launch, TerminatingWhileNotRecordingChangesNothing) {
    // 2500 differs from the default 1000, so a launch that wrote the defaults back would change
    // the file.
    storeSettings([] { captureSettings.Interval = 2500; });
    const std::string before = readFileBytes(settingsFile());
    // The empty script makes the program terminate as soon as the launch is over.
    const std::string log = run([](VarnikAppDelegate&) {});
    EXPECT_EQ(status_, 0);
    EXPECT_EQ(testsupport::occurrences(log, "Trying to save recorded video."), 0) << log;
    EXPECT_EQ(testsupport::occurrences(log, "save to photo album started."), 0) << log;
    EXPECT_TRUE(filesIn(path("Videos")).empty());
    EXPECT_FALSE(std::filesystem::exists(path("Documents/output.mp4")));
    EXPECT_EQ(readFileBytes(settingsFile()), before);
}

// Builds the delegate directly, with no launch: the fake client is never started here and only
// answers whether a view is visible.
TEST(AppDelegateAds, ADisplayedInterstitialPausesAudioOnlyWithAViewOnScreen) {
    struct Case {
        bool viewVisible;
        std::string log;
    };
    for (const Case& c : {Case{false, "Did display interstitial\n"},
                          Case{true, "Did display interstitial\nPause audio\n"}}) {
        AtClientStart seen;
        VarnikAppDelegate delegate(std::make_unique<FakeAdClient>(seen, [] {}, c.viewVisible));
        // Opened after the delegate is constructed, so the comparison covers only what the
        // callback itself writes, in full and in order.
        testing::internal::CaptureStderr();
        delegate.didDisplayInterstitial("Default");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.log);
    }
}

// The camera may deliver frames as soon as it starts, before the start-up has
// registered the main screen.
TEST(CameraBeforeTheScreen, AFrameIsDroppedSafely) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    testsupport::resetFrameRoad();
    // Together with the buffers and the recording started below, this leaves the missing screen as
    // the reason for a frame not to reach the movie: none is skipped for its timing.
    captureSettings.Interval = 0;
    ASSERT_TRUE(allocateFrameBuffers());
    const std::string movie = folder.filePath("movie.mp4").toStdString();
    std::string error;
    ASSERT_TRUE(testsupport::startRecordingInto(movie, &error)) << error;

    // The grabber is given an empty device list, so the only frames it sees are the three handed
    // to captureOutput() below.
    iPhoneVideoGrabber grabber([] { return std::vector<std::shared_ptr<platform::CaptureDevice>>{}; });
    platform::VideoDataOutput output;
    for (const platform::SampleBuffer& sample : testsupport::sceneSampleBuffers(640, 480, 3)) {
        grabber.captureOutput(output, sample, *output.connection());
    }
    // A dropped frame must still release both busy flags, because whoever stops the pipeline waits
    // for them to clear.
    EXPECT_EQ(pipelineFlags.grabbingBusy, 0);
    EXPECT_EQ(pipelineFlags.writingBusy, 0) << "nothing was handed on";
    EXPECT_EQ(static_cast<float>(movieClock), 0.0f) << "no frame reached the movie";
    testsupport::resetFrameRoad();
}

}  // namespace
