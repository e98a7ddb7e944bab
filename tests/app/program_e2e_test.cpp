// The real program under a virtual X display, as a person starts it.
#include <gtest/gtest.h>
#include <signal.h>

#include <QImage>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/desktop_session.h"
#include "support/file_bytes.h"
#include "support/movie_file_reader.h"
#include "support/wait_until.h"

namespace {

using namespace std::chrono_literals;
using testsupport::ChildProgram;
using testsupport::VirtualDisplay;

// Where the runs leave their screenshots, for a person to look at.
std::string screenshotPath(const std::string& name) {
    const std::string folder = std::string(TEST_BINARY_DIR) + "/screenshots";
    std::filesystem::create_directories(folder);
    return folder + "/" + name + ".png";
}

// The settings file of a first start, as the program writes it.
std::map<std::string, std::string> defaultSettingsValues() {
    return {{"hasSettings", "true"},   {"isHD", "false"},         {"isFullHD", "false"},
            {"isFront", "false"},      {"Width", "640"},          {"Height", "480"},
            {"Interval", "1000"},      {"isBlur", "true"},        {"isSaturation", "true"},
            {"isVignette", "false"},   {"isNoise", "false"},      {"Blur", "1"},
            {"Saturation", "1"},       {"Noise", "0"},            {"Vignette", "0"},
            {"BlurDistFullHD", "360"}, {"BlurDistHD", "240"},     {"BlurDist", "160"},
            {"isPreview", "true"},     {"isLockFocus", "true"},   {"isLockExposure", "false"},
            {"isLockWhiteBalance", "true"}, {"isProximity", "false"}, {"isDragShutter", "false"},
            {"notSaved", "false"},     {"MovieFPS", "24"},        {"isShowGrid", "false"}};
}

// The window's layout on the 4-inch phone at 0,0.
constexpr int recordButtonX = 541, recordButtonY = 160;
// The right-hand button of an alert of two ("Play", "Save").
constexpr int alertRightButtonX = 352, alertButtonY = 208;

bool nearlyWhite(QColor c) { return c.red() > 235 && c.green() > 235 && c.blue() > 235; }
bool black(QColor c) { return c.red() < 8 && c.green() < 8 && c.blue() < 8; }

// An alert's box stands in the middle of the window, at least 100 points
// high: white down both its sides.
bool showsAlert(const QImage& shot) {
    if (shot.isNull()) return false;
    for (int y = 110; y <= 210; y += 10) {
        if (!nearlyWhite(shot.pixelColor(156, y)) || !nearlyWhite(shot.pixelColor(412, y))) return false;
    }
    return true;
}

// The player covers the whole window, black beside the picture, with its
// "Done" button at the top left.
bool showsPlayer(const QImage& shot) {
    if (shot.isNull() || !nearlyWhite(shot.pixelColor(50, 16))) return false;
    for (int y = 60; y <= 260; y += 10) {
        if (!black(shot.pixelColor(530, y))) return false;
    }
    return true;
}

// The main screen, nothing over it: the record button lit red.
bool showsMainScreen(const QImage& shot) {
    if (shot.isNull()) return false;
    const QColor button = shot.pixelColor(recordButtonX, recordButtonY);
    return button.red() > 200 && button.green() < 60 && button.blue() < 60;
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
#if defined(__SANITIZE_THREAD__)
        // The program built for ThreadSanitizer runs too slowly on a real X
        // display for these runs' deadlines; its threads are checked in
        // process by the launch and frame road tests.
        GTEST_SKIP() << "the whole program is not run under ThreadSanitizer";
#endif
        ASSERT_TRUE(display_.isRunning()) << "Xvfb did not start";
        // Short, as a person's home is: the error alert shows the path.
        static int runs = 0;
        home_ = std::filesystem::temp_directory_path() /
                ("tiltshift-e2e-" + std::to_string(getpid()) + "-" + std::to_string(++runs));
        std::filesystem::remove_all(home_);
    }
    void TearDown() override { std::filesystem::remove_all(home_); }

    // Waits until the program's window is mapped; its id.
    std::string waitForWindow() {
        std::string id;
        display_.run({"xdotool", "search", "--sync", "--onlyvisible", "--name", "tiltshift-timelapse"}, &id);
        return id.substr(0, id.find('\n'));
    }

    std::map<std::string, std::string> environment() const {
        return testsupport::privateHomeEnvironment(home_, display_.display());
    }
    std::string settingsFile() const { return (home_ / ".config/tiltshift-timelapse/settings.ini").string(); }
    std::string recordingFile() const {
        return (home_ / ".local/share/tiltshift-timelapse/Documents/output.mp4").string();
    }
    std::filesystem::path videosFolder() const { return home_ / "Videos/tiltshift-timelapse"; }
    std::string settingsText() const { return readFileBytes(settingsFile()); }

    // The settings an earlier run left: the defaults with `changes` made.
    void storeSettings(const std::map<std::string, std::string>& changes) {
        std::map<std::string, std::string> values = defaultSettingsValues();
        for (const auto& [key, value] : changes) values[key] = value;
        std::string text = "[General]\n";
        for (const auto& [key, value] : values) text += key + "=" + value + "\n";
        std::filesystem::create_directories(std::filesystem::path(settingsFile()).parent_path());
        writeFileBytes(settingsFile(), text);
    }

    // The movies that the photo library holds.
    std::vector<std::string> savedMovies() const {
        std::vector<std::string> movies;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(videosFolder(), error)) {
            if (entry.is_regular_file()) movies.push_back(entry.path().string());
        }
        return movies;
    }

    // Frames of the movie being recorded that are on the disk by now.
    int recordedFrames() const {
        if (!std::filesystem::exists(recordingFile())) return 0;
        return static_cast<int>(testsupport::readMovieFile(recordingFile()).ptsMilliseconds.size());
    }

    // Looks every 50 ms until `done` holds (a look may read a movie or take
    // a screenshot); false after the deadline.
    static bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
        return testsupport::waitUntil(done, deadline, 50ms);
    }

    // Takes screenshots until one shows what `shows` looks for; saved as `name`.
    bool waitForScreen(const std::string& name, const std::function<bool(const QImage&)>& shows,
                       std::chrono::milliseconds deadline = 20s) {
        const std::string path = screenshotPath(name);
        return waitFor([&] { return display_.screenshot(path) && shows(QImage(QString::fromStdString(path))); },
                       deadline);
    }

    // Starts the program and waits until its window shows what `shows` looks
    // for (the main screen unless said otherwise), saved as `shot`.
    std::unique_ptr<ChildProgram> launch(const std::string& shot,
                                         const std::function<bool(const QImage&)>& shows = showsMainScreen) {
        auto program = std::make_unique<ChildProgram>(testsupport::applicationExecutable(),
                                                      std::vector<std::string>{"--device=phone4"}, environment());
        EXPECT_FALSE(waitForWindow().empty()) << program->log();
        EXPECT_TRUE(waitForScreen(shot, shows)) << program->log();
        return program;
    }

    // Clicks the record button; true once the movie's first frames are on the disk.
    bool startRecording() {
        return display_.click(recordButtonX, recordButtonY) && waitFor([&] { return recordedFrames() > 0; }, 10s);
    }

    bool settingsHold(const std::string& key, const std::string& value) const {
        return settingsText().find("\n" + key + "=" + value + "\n") != std::string::npos;
    }
    void expectDefaultSettings() const {
        for (const auto& [key, value] : defaultSettingsValues()) EXPECT_TRUE(settingsHold(key, value)) << key;
    }

    static void expectCleanEnd(ChildProgram& program) {
        ASSERT_TRUE(program.signal(SIGTERM));
        EXPECT_EQ(program.waitForExit(30s), 0) << program.log();
    }

    VirtualDisplay display_;
    std::filesystem::path home_;
};

TEST_F(ProgramTest, ShowsItsWindowAndEndsCleanlyOnTerminate) {
    ChildProgram program(testsupport::applicationExecutable(), {"--device=phone4"},
                         testsupport::privateHomeEnvironment(home_, display_.display()));
    const std::string window = waitForWindow();
    ASSERT_FALSE(window.empty()) << program.log();
    std::string geometry;
    ASSERT_TRUE(display_.run({"xdotool", "getwindowgeometry", window}, &geometry));
    EXPECT_NE(geometry.find("568x320"), std::string::npos) << geometry;
    EXPECT_TRUE(display_.screenshot(screenshotPath("program-started")));

    ASSERT_TRUE(program.signal(SIGTERM));
    EXPECT_EQ(program.waitForExit(30s), 0) << program.log();
}

TEST_F(ProgramTest, FirstStartWritesTheDefaultSettings) {
    const auto program = launch("first-start");
    ASSERT_TRUE(waitFor([&] { return settingsHold("hasSettings", "true"); }, 10s)) << program->log();
    expectDefaultSettings();
    expectCleanEnd(*program);
}

TEST_F(ProgramTest, ACorruptedSettingsFileStartsWithTheDefaults) {
    std::filesystem::create_directories(std::filesystem::path(settingsFile()).parent_path());
    writeFileBytes(settingsFile(), randomBytes(4096, 7));
    const auto program = launch("corrupted-settings-start");
    ASSERT_TRUE(waitFor([&] { return settingsHold("hasSettings", "true"); }, 10s))
        << "the defaults are stored over the damage\n" << program->log();
    expectDefaultSettings();
    expectCleanEnd(*program);
}

TEST_F(ProgramTest, RecordsAtOneFramePerSecondSavesAndPlays) {
    storeSettings({{"Interval", "1000"}});
    const auto program = launch("record-1-main-screen");
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(startRecording()) << program->log();
    // The countdown: every camera frame of the first second.
    ASSERT_TRUE(waitFor([&] { return std::chrono::steady_clock::now() - started > 1500ms; }, 5s));
    const int countdownFrames = recordedFrames();
    EXPECT_TRUE(display_.screenshot(screenshotPath("record-2-recording")));
    // Then one a second, for nine more seconds.
    ASSERT_TRUE(waitFor([&] { return recordedFrames() >= countdownFrames + 9; }, 20s)) << program->log();
    ASSERT_TRUE(display_.click(recordButtonX, recordButtonY));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    ASSERT_TRUE(program->waitForLog("save to photo album finished.", 30s)) << program->log();
    ASSERT_TRUE(waitForScreen("record-3-done-alert", showsAlert)) << program->log();
    const std::vector<std::string> movies = savedMovies();
    ASSERT_EQ(movies.size(), 1u);
    const testsupport::MovieFileContents movie = testsupport::readMovieFile(movies[0]);
    ASSERT_TRUE(movie.opened);
    EXPECT_EQ(movie.readErrors, 0);
    EXPECT_EQ(movie.width, 640);
    const int frames = static_cast<int>(movie.ptsMilliseconds.size());
    EXPECT_GE(frames, countdownFrames + 9);
    EXPECT_LE(frames, countdownFrames + static_cast<int>(seconds) + 1) << "about one a second after the countdown";
    std::string error;
    EXPECT_EQ(static_cast<int>(testsupport::decodeMovieFramesBgra(movies[0], 1 << 20, &error).size()), frames) << error;
    EXPECT_TRUE(settingsHold("notSaved", "false"));

    ASSERT_TRUE(display_.click(alertRightButtonX, alertButtonY));  // "Play"
    EXPECT_TRUE(waitForScreen("record-4-player", showsPlayer)) << program->log();
    expectCleanEnd(*program);
}

TEST_F(ProgramTest, TerminatingDuringARecordingSavesTheMovieFirst) {
    storeSettings({{"Interval", "1000"}});
    const auto program = launch("terminate-1-main-screen");
    ASSERT_TRUE(startRecording()) << program->log();
    const int onDisk = recordedFrames();

    expectCleanEnd(*program);
    EXPECT_EQ(program->countInLog("Trying to save recorded video."), 1) << program->log();
    EXPECT_EQ(program->countInLog("save to photo album finished."), 1) << program->log();
    const std::vector<std::string> movies = savedMovies();
    ASSERT_EQ(movies.size(), 1u) << program->log();
    std::string error;
    EXPECT_GE(static_cast<int>(testsupport::decodeMovieFramesBgra(movies[0], 1 << 20, &error).size()), onDisk)
        << error;
    EXPECT_TRUE(settingsHold("notSaved", "false")) << "taken by the library";
}

TEST_F(ProgramTest, AMovieCutOffByAKillIsOfferedAndSavedAtTheNextStart) {
    storeSettings({{"Interval", "1000"}});
    int onDiskBeforeTheKill = 0;
    {
        const auto program = launch("kill-1-main-screen");
        const auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE(startRecording()) << program->log();
        ASSERT_TRUE(waitFor([&] { return settingsHold("notSaved", "true"); }, 10s))
            << "marked as soon as the first frame is in";
        // The countdown's frames, then three of one a second.
        ASSERT_TRUE(waitFor([&] { return std::chrono::steady_clock::now() - started > 1500ms; }, 5s));
        const int countdownFrames = recordedFrames();
        ASSERT_TRUE(waitFor([&] { return recordedFrames() >= countdownFrames + 3; }, 10s)) << program->log();
        // On the disk, so appended half a second or more before the kill.
        onDiskBeforeTheKill = recordedFrames();
        ASSERT_TRUE(program->signal(SIGKILL));
        EXPECT_EQ(program->waitForExit(30s), 128 + SIGKILL);
    }
    EXPECT_TRUE(savedMovies().empty());

    const auto program = launch("kill-2-warning-offer", showsAlert);
    ASSERT_TRUE(display_.click(alertRightButtonX, alertButtonY));  // "Save"
    ASSERT_TRUE(program->waitForLog("save to photo album finished.", 30s)) << program->log();
    ASSERT_TRUE(waitForScreen("kill-3-done-alert", showsAlert)) << program->log();
    const std::vector<std::string> movies = savedMovies();
    ASSERT_EQ(movies.size(), 1u);
    std::string error;
    const auto frames = testsupport::decodeMovieFramesBgra(movies[0], 1 << 20, &error);
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_GE(static_cast<int>(frames.size()), onDiskBeforeTheKill) << "every frame appended a second before the kill";
    EXPECT_TRUE(waitFor([&] { return settingsHold("notSaved", "false"); }, 10s));
    expectCleanEnd(*program);
}

TEST_F(ProgramTest, AVideosFolderThatCannotBeWrittenGivesTheErrorAndTheOfferNextTime) {
    storeSettings({{"Interval", "1000"}});
    writeFileBytes((home_ / "Videos").string(), "a plain file where the videos folder's parent should be");
    {
        const auto program = launch("unwritable-1-main-screen");
        ASSERT_TRUE(startRecording()) << program->log();
        ASSERT_TRUE(display_.click(recordButtonX, recordButtonY));
        ASSERT_TRUE(program->waitForLog("error saving to photo album", 30s)) << program->log();
        ASSERT_TRUE(waitForScreen("unwritable-2-error-alert", showsAlert)) << program->log();
        EXPECT_EQ(program->countInLog("save to photo album finished."), 0);
        EXPECT_TRUE(settingsHold("notSaved", "true")) << "kept for the next start";
        expectCleanEnd(*program);
    }
    EXPECT_TRUE(settingsHold("notSaved", "true"));

    const auto program = launch("unwritable-3-warning-offer", showsAlert);
    expectCleanEnd(*program);
}

}  // namespace
