/*
 * Plays small generated movies through MoviePlayer inside a real Qt application and checks how
 * playback starts, loops, ends and fails. The fixture writes one movie for the whole suite and
 * records the sender of each finish notification it hears. A test starts a player, lets runUntil
 * turn the main loop until frames or a notification arrive, and then reads framesShown,
 * finishReason and error. Tests about placement and teardown make a local widget the key window
 * before they call play().
 */
#include "platform/media/movie_player.h"

#include "support/damaged_movie.h"
#include "support/small_movie.h"

#include "platform/shell/key_window.h"
#include "platform/shell/notification_center.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QPushButton>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Few enough that looping shows quickly. The count is also the most frames a single pass may show.
constexpr int movieFrames = 3;

// Runs the main loop until `done` holds, or for at most 20 s.
bool runUntil(const std::function<bool()>& done) {
    // The limit turns a notification that never comes into a failed assertion instead of a hanging
    // test run.
    QDeadlineTimer patience(20000);
    while (!done() && !patience.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 10);
    // Asked once more after the loop, so a condition that came true in the last round of events
    // still counts when the time has just run out.
    return done();
}

// Shares one movie between the tests, while the notification record is new for each test because
// GoogleTest builds a fresh fixture object every time.
class MoviePlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Static because QApplication keeps a reference to argc and uses argv for as long as it
        // exists, which is longer than this call.
        static int argc = 1;
        static char name[] = "movie_player_test";
        static char* argv[] = {name, nullptr};
        if (QApplication::instance() == nullptr) new QApplication(argc, argv);
        path = (fs::temp_directory_path() / ("movie_player_" + std::to_string(getpid()) + ".mp4")).string();
        testsupport::writeSmallMovie(path, movieFrames);
    }
    static void TearDownTestSuite() { fs::remove(path); }

    void SetUp() override {
        platform::NotificationCenter::defaultCenter().addObserver(
            this, platform::MoviePlayerPlaybackDidFinishNotification,
            [this](const platform::Notification& note) { finishedBy.push_back(note.sender); });
    }
    void TearDown() override {
        // The observer's lambda captures this fixture, so it has to be unregistered before the
        // fixture is destroyed.
        platform::NotificationCenter::defaultCenter().removeObserver(this);
        platform::setKeyWindow(nullptr);
    }

    static std::string path;
    // Senders in order of arrival. They are only compared as addresses, so an entry may outlast
    // its player.
    std::vector<const void*> finishedBy;
};
std::string MoviePlayerTest::path;

TEST_F(MoviePlayerTest, RepeatOneLoopsUntilDoneIsPressedThenPostsTheFinishOnce) {
    platform::MoviePlayer player(path);
    player.setControlStyle(platform::MovieControlStyle::Fullscreen);
    player.setShouldAutoplay(true);
    player.setRepeatMode(platform::MovieRepeatMode::One);
    player.play();
    EXPECT_TRUE(player.isPlaying());
    // One pass shows at most 3 frames and two passes at most 6, so a seventh frame proves that a
    // third pass has begun.
    ASSERT_TRUE(runUntil([&] { return player.framesShown() > 2 * movieFrames; })) << "it did not loop";
    EXPECT_TRUE(finishedBy.empty()) << "a looping movie does not finish by itself";

    // isHidden() is false unless the button itself was hidden, so this holds even though no window
    // is on screen here; isVisible() would depend on the parents too.
    ASSERT_FALSE(player.view()->doneButton()->isHidden());
    player.view()->doneButton()->click();
    EXPECT_FALSE(player.isPlaying());
    // Taken directly after the click, so that a frame delivered late by the main loop shows up as
    // a difference below.
    const int shown = player.framesShown();
    ASSERT_TRUE(runUntil([&] { return !finishedBy.empty(); }));
    EXPECT_EQ(finishedBy, std::vector<const void*>{&player});
    EXPECT_EQ(player.finishReason(), platform::MovieFinishReason::UserExited);
    // Another round of events gives a late frame or a second notification the chance to appear
    // before the counts are compared.
    QApplication::processEvents();
    EXPECT_EQ(player.framesShown(), shown) << "frames after done";
    EXPECT_EQ(finishedBy.size(), 1u);
}

TEST_F(MoviePlayerTest, WithoutRepeatItPlaysOnceAndFinishesByItself) {
    platform::MoviePlayer player(path);
    player.play();
    ASSERT_TRUE(runUntil([&] { return !finishedBy.empty(); }));
    // A main loop that falls behind sees only the newest frame.
    EXPECT_GE(player.framesShown(), 1);
    EXPECT_LE(player.framesShown(), movieFrames);
    EXPECT_EQ(player.finishReason(), platform::MovieFinishReason::PlaybackEnded);
    EXPECT_TRUE(player.view()->doneButton()->isHidden()) << "the done control belongs to the full-screen style";
}

TEST_F(MoviePlayerTest, AMovieThatCannotBePlayedFinishesWithAnError) {
    platform::MoviePlayer player("/nonexistent/output.mp4");
    // The failure is reported the same way as a normal ending, through the finish notification, so
    // a caller needs only one place to wait.
    player.play();
    ASSERT_TRUE(runUntil([&] { return !finishedBy.empty(); }));
    EXPECT_EQ(player.finishReason(), platform::MovieFinishReason::PlaybackError);
    EXPECT_FALSE(player.error().empty());
    EXPECT_EQ(player.framesShown(), 0);
}

TEST_F(MoviePlayerTest, ADamagedMovieShowsWhatComesBeforeTheDamageThenEndsWithAnError) {
    const std::string whole = path + ".long.mov";
    // 24 frames rather than 3 leave whole frames ahead of the damaged spot, which the check for at
    // least one shown frame relies on.
    testsupport::writeSmallMovie(whole, 24);
    struct Case {
        const char* what;
        testsupport::MovieDamage damage;
    };
    const Case cases[] = {
        {"a frame in the middle garbled", testsupport::MovieDamage::MiddlePacketGarbled},
        {"cut inside a frame", testsupport::MovieDamage::CutInsideAPacket},
        {"cut between frames", testsupport::MovieDamage::CutBetweenPackets},
    };
    for (const Case& c : cases) {
        const std::string damaged = path + ".damaged.mov";
        ASSERT_TRUE(testsupport::writeDamagedCopy(whole, damaged, c.damage));
        // Three players run within one fixture; without this the record of the previous one would
        // end the wait at once.
        finishedBy.clear();
        platform::MoviePlayer player(damaged);
        player.play();
        ASSERT_TRUE(runUntil([&] { return !finishedBy.empty(); })) << c.what;
        EXPECT_EQ(player.finishReason(), platform::MovieFinishReason::PlaybackError) << c.what;
        EXPECT_NE(player.error().find("damaged"), std::string::npos) << c.what << ": " << player.error();
        EXPECT_GE(player.framesShown(), 1) << c.what;
        fs::remove(damaged);
    }
    fs::remove(whole);
}

TEST_F(MoviePlayerTest, AFileThatIsNoMovieEndsWithAnError) {
    const std::string notes = path + ".notes.mov";
    { std::ofstream(notes) << "not a movie at all"; }
    platform::MoviePlayer player(notes);
    player.play();
    ASSERT_TRUE(runUntil([&] { return !finishedBy.empty(); }));
    EXPECT_EQ(player.finishReason(), platform::MovieFinishReason::PlaybackError);
    // The message has to name the file, so that a log line tells which movie was refused.
    EXPECT_NE(player.error().find(notes), std::string::npos) << player.error();
    EXPECT_EQ(player.framesShown(), 0);
    fs::remove(notes);
}

TEST_F(MoviePlayerTest, PlaysInTheKeyWindowAboveItsOtherViews) {
    QWidget window;
    window.resize(568, 320);
    QWidget other(&window);
    window.show();
    platform::setKeyWindow(&window);
    platform::MoviePlayer player(path);
    player.setRepeatMode(platform::MovieRepeatMode::One);
    // Rotated before play() places the view. The frame is still expected to equal the window's 568
    // by 320 rectangle, so the rotation must not change the reported frame.
    player.view()->setTransform(QTransform().rotate(90));
    player.play();
    EXPECT_EQ(player.view()->parentWidget(), &window);
    EXPECT_EQ(player.view()->frame(), window.rect());
    // Qt keeps child widgets in stacking order with the topmost last.
    EXPECT_EQ(window.children().last(), player.view()) << "topmost";
    EXPECT_TRUE(player.view()->isVisible());
    ASSERT_TRUE(runUntil([&] { return player.framesShown() > 0; }));
    // repaint() paints before it returns, whereas update() would only queue the work and might not
    // paint before the test ends.
    player.view()->repaint();  // paints through the rotation
    player.stop();
}

TEST_F(MoviePlayerTest, AnObserverMayTearThePlayerDownOnTheNotification) {
    QWidget window;
    window.show();
    platform::setKeyWindow(&window);
    // Held by a raw pointer because the observer below deletes it; a scoped player would be
    // destroyed twice.
    auto* player = new platform::MoviePlayer(path);
    player->setControlStyle(platform::MovieControlStyle::Fullscreen);
    player->setRepeatMode(platform::MovieRepeatMode::One);
    bool tornDown = false;
    // Only its address matters: it is a key distinct from the fixture's own, so this observer can
    // be removed by itself.
    int observer = 0;
    platform::NotificationCenter::defaultCenter().addObserver(
        &observer, platform::MoviePlayerPlaybackDidFinishNotification,
        [&](const platform::Notification& note) {
            // The notification carries its sender as a const void pointer, so the const has to be
            // cast away before the player can be deleted.
            auto* sender = static_cast<platform::MoviePlayer*>(const_cast<void*>(note.sender));
            platform::NotificationCenter::defaultCenter().removeObserver(&observer);
            sender->view()->removeFromSuperview();
            delete sender;
            tornDown = true;
        });
    player->play();
    ASSERT_TRUE(runUntil([&] { return player->framesShown() > 0; }));
    player->view()->doneButton()->click();
    // From here on the player pointer may dangle, so the wait reads only the local flag.
    ASSERT_TRUE(runUntil([&] { return tornDown; }));
    // Lets events still queued for the deleted player run, which would expose a use of it after
    // its end.
    QApplication::processEvents();
    EXPECT_TRUE(window.children().isEmpty());
}

TEST_F(MoviePlayerTest, AutoplayStartsOnceTheViewIsShown) {
    for (const bool autoplay : {true, false}) {
        platform::MoviePlayer player(path);
        player.setShouldAutoplay(autoplay);
        player.setRepeatMode(platform::MovieRepeatMode::One);
        QWidget window;
        window.show();
        player.view()->addToSuperview(&window);
        // Delivers the show events. Nothing here calls play(), so a playing movie can only come
        // from the autoplay setting.
        QApplication::processEvents();
        EXPECT_EQ(player.isPlaying(), autoplay) << "autoplay " << autoplay;
        player.stop();
    }
}

}  // namespace
