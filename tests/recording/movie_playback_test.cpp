// Playing the movie full screen in the key window, and its tear-down.
#include "app/recording/movie_playback.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTemporaryDir>
#include <QTransform>
#include <QWidget>

#include "app/capture/main_screen_link.h"
#include "app/recording/movie_path.h"
#include "platform/media/movie_player.h"
#include "platform/qt_test_application.h"
#include "platform/shell/device.h"
#include "platform/shell/key_window.h"
#include "platform/shell/notification_center.h"
#include "settings/device_class.h"
#include "support/small_movie.h"

namespace {

using testsupport::runUntil;

// The main screen as the frame road sees it: only its orientation matters here.
class TurnedScreen : public MainScreenLink {
public:
    explicit TurnedScreen(int orientation) : orientation_(orientation) {}
    int interfaceOrientation() const override { return orientation_; }
    void updateNextFrameText(float) override {}
    void updateFrameTime(std::uint32_t) override {}
    void updateDestFrame(bool) override {}
    void showProcessedPreview(const QImage&) override {}

private:
    int orientation_;
};

// The player state under test lives in globals (moviePlayer, moviePlaying, moviePath,
// playbackDoneObserver), so the fixture has to bring them back to rest between tests. The window
// is a member and goes away after TearDown, which is why playback must have ended by then.
class MoviePlaybackTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        moviePath = folder_.filePath("output.mp4").toStdString();
        testsupport::writeSmallMovie(moviePath, 3);
        window_.resize(568, 320);
        // The window has to be shown: a Qt child reports isVisible() only while its ancestors are
        // visible, and the Done button is checked that way.
        window_.show();
        platform::setKeyWindow(&window_);
        // Counts finish notifications whichever player posted them. The callback captures this, so
        // TearDown removes it before the fixture is destroyed.
        platform::NotificationCenter::defaultCenter().addObserver(
            this, platform::MoviePlayerPlaybackDidFinishNotification,
            [this](const platform::Notification&) { ++finishes_; });
    }
    void TearDown() override {
        // A test that leaves its movie looping ends it here. The wait comes before the key window
        // and the path are cleared, so the finish is handled while both still exist.
        if (moviePlayer != nullptr) moviePlayer->pressDone();
        runUntil([] { return moviePlaying == 0; });
        platform::NotificationCenter::defaultCenter().removeObserver(this);
        mainViewController = nullptr;
        platform::setCurrentDevice(platform::deviceProfileNamed("pad"));
        isIPhone5 = 0;
        isIPad = 0;
        platform::setKeyWindow(nullptr);
        moviePath.clear();
    }

    // findChildren searches the whole tree below the window, so a second view nested deeper would
    // be counted too.
    int playerViewsInWindow() const { return static_cast<int>(window_.findChildren<platform::MoviePlayerView*>().size()); }

    QTemporaryDir folder_;
    QWidget window_;
    int finishes_ = 0;
};

TEST_F(MoviePlaybackTest, TwoPlayRequestsMakeOnePlayerThatFillsTheKeyWindowAndLoops) {
    playMovie();
    platform::MoviePlayer* first = moviePlayer;
    ASSERT_NE(first, nullptr);
    playMovie();  // the alert's "Play" after the button's
    EXPECT_EQ(moviePlayer, first);
    EXPECT_EQ(moviePlaying, 1);
    EXPECT_EQ(playerViewsInWindow(), 1);

    EXPECT_EQ(first->contentPath(), moviePath);
    EXPECT_EQ(first->controlStyle(), platform::MovieControlStyle::Fullscreen);
    EXPECT_EQ(first->repeatMode(), platform::MovieRepeatMode::One);
    EXPECT_TRUE(first->shouldAutoplay());
    EXPECT_EQ(first->view()->parentWidget(), &window_);
    // The view's frame is in its parent's coordinates, so filling the window means exactly (0, 0,
    // 568, 320).
    EXPECT_EQ(first->view()->frame(), window_.rect());
    EXPECT_TRUE(first->view()->transform().isIdentity()) << "no turn from system 8.0 on";
    EXPECT_TRUE(first->view()->doneButton()->isVisible());
    // Three frames a pass: more than three shown means it started again.
    ASSERT_TRUE(runUntil([first] { return first->framesShown() > 3; }, 20000));
    // Looping must not count as finishing, or the handler would take the player down after the
    // first pass.
    EXPECT_EQ(finishes_, 0);
}

TEST_F(MoviePlaybackTest, TheDoneControlEndsPlaybackAndANewRequestWorksAgain) {
    playMovie();
    ASSERT_NE(moviePlayer, nullptr);
    // Goes through the real button, where other tests call pressDone(). The result is awaited in
    // the event loop, not expected on return.
    moviePlayer->view()->doneButton()->click();
    ASSERT_TRUE(runUntil([] { return moviePlaying == 0; }));
    EXPECT_EQ(finishes_, 1);
    EXPECT_EQ(moviePlayer, nullptr);
    EXPECT_EQ(playerViewsInWindow(), 0);
    ASSERT_NE(playbackDoneObserver, nullptr);
    MoviePlayerDoneController* observer = playbackDoneObserver;

    playMovie();
    ASSERT_NE(moviePlayer, nullptr);
    EXPECT_EQ(playbackDoneObserver, observer) << "one observer for the run";
    EXPECT_EQ(playerViewsInWindow(), 1);
    moviePlayer->pressDone();
    ASSERT_TRUE(runUntil([] { return moviePlaying == 0; }));
    EXPECT_EQ(finishes_, 2);
}

TEST_F(MoviePlaybackTest, AnotherPlayersFinishLeavesOursAlone) {
    playMovie();
    platform::MoviePlayer* ours = moviePlayer;
    platform::MoviePlayer other(moviePath);
    // The sender is the only difference from a finish of our own player, so the handler has to
    // compare it before it tears anything down.
    platform::NotificationCenter::defaultCenter().post(platform::MoviePlayerPlaybackDidFinishNotification, &other);
    EXPECT_EQ(moviePlayer, ours);
    EXPECT_EQ(moviePlaying, 1);
}

TEST_F(MoviePlaybackTest, BelowSystem8ThePlayerIsTurnedForThePortraitScreen) {
    struct Case {
        const char* what;
        const char* version;
        int orientation;
        double degrees;
    };
    const Case cases[] = {
        {"7.1, landscape left", "7.1", 4, -90.0},
        {"7.1, landscape right", "7.1", 3, 90.0},
        {"8.0, landscape left", "8.0", 4, 0.0},
    };
    isIPhone5 = 1;
    for (const Case& c : cases) {
        // The profile is a local copy, so changing its version leaves the named profile as it was
        // for the next case.
        platform::DeviceProfile profile = platform::deviceProfileNamed("phone4");
        profile.systemVersion = c.version;
        platform::setCurrentDevice(profile);
        TurnedScreen screen(c.orientation);
        mainViewController = &screen;

        playMovie();
        ASSERT_NE(moviePlayer, nullptr) << c.what;
        const QTransform turn = moviePlayer->view()->transform();
        // rotate(-90.0) gives m12 = -1 and m21 = 1, rotate(90.0) the opposite signs, and
        // rotate(0.0) the identity, so a turn in the wrong direction fails as well.
        EXPECT_TRUE(qFuzzyCompare(turn, QTransform().rotate(c.degrees))) << c.what;
        EXPECT_EQ(moviePlayer->view()->frame(), window_.rect()) << c.what << ": in the key window all the same";
        moviePlayer->pressDone();
        ASSERT_TRUE(runUntil([] { return moviePlaying == 0; })) << c.what;
        // The screen is a local of this pass, so the global pointer must be cleared before it goes
        // out of scope.
        mainViewController = nullptr;
    }
}

}  // namespace
