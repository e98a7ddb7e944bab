// A movie that an earlier run left unsaved: the offer, "Save" and "Ignore".
#include "recording/recording_fixture.h"

#include "app/recording/save_alerts.h"
#include "app/settings/settings_store.h"
#include "support/small_movie.h"

namespace {

using testsupport::barFrame;
using testsupport::runUntil;

// Recreates what an earlier run leaves behind: a movie file at moviePath and the notSaved mark in
// the settings file.
class UnsavedMovieTest : public testsupport::RecordingTest {
protected:
    void SetUp() override {
        // Runs first because it sets the folders, moviePath and the settings file used below.
        RecordingTest::SetUp();
        std::filesystem::create_directories(root / "Documents");
        testsupport::writeSmallMovie(moviePath, 3);
        captureSettings.notSaved = 1;
        saveSettings();
    }

    // The offer as the start-up makes it: shown once the settings are loaded.
    platform::AlertView* offer() {
        // Clears the mark in memory, so the offer can only come from what was stored. The result
        // is null if no alert is showing.
        captureSettings.resetToDefaults();
        loadSettings();
        if (captureSettings.notSaved) showUnsavedAlert();
        return platform::AlertView::visibleAlert();
    }
};

TEST_F(UnsavedMovieTest, SaveGivesDoneAlthoughTheClockIsZeroAndNothingSlides) {
    platform::AlertView* alert = offer();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(testsupport::textOf(*alert),
              (testsupport::AlertText{"Warning", "Unsaved video found,\nsave to camera roll?", {"Ignore", "Save"}}));

    // Animations now take their time, so a slide started by mistake would still be found in
    // running() below.
    platform::ViewAnimation::setCompletesImmediately(false);
    // Button 1 is "Save" and button 0 is "Ignore", in the order of the titles checked above.
    alert->dismissWithButtonIndex(1);
    EXPECT_EQ(screen->unsavedSaves, 0) << "handed to a later pass of the main loop";
    ASSERT_TRUE(runUntil([this] { return screen->unsavedSaves == 1; }));
    EXPECT_EQ(screen->waitViewShows, 1);
    ASSERT_TRUE(runUntil([this] { return screen->waitViewHides == 1; }, 30000));
    EXPECT_TRUE(platform::ViewAnimation::running().empty()) << "the slider never moved, so nothing slides";
    EXPECT_EQ(screen->bar->geometry(), barFrame);

    EXPECT_EQ(movieClock, 0.0f);
    // Waits on its own, since the alert need not be up yet when the wait view is hidden.
    ASSERT_TRUE(runUntil([] { return platform::AlertView::visibleAlert() != nullptr; }));
    platform::AlertView* done = platform::AlertView::visibleAlert();
    EXPECT_EQ(testsupport::textOf(*done),
              (testsupport::AlertText{"Done", "Timelapse saved to the\nCamera Roll.", {"OK", "Play"}}));
    EXPECT_FALSE(storedNotSaved());
    EXPECT_EQ(savedMovies().size(), 1u);

    done->dismissWithButtonIndex(1);
    ASSERT_TRUE(runUntil([this] { return screen->plays == 1; }));
}

TEST_F(UnsavedMovieTest, IgnoreChangesNothingAndTheOfferComesBackAtTheNextStart) {
    platform::AlertView* alert = offer();
    ASSERT_NE(alert, nullptr);
    alert->dismissWithButtonIndex(0);
    // Runs whatever the dismissal may have queued. Without this the zero counts below would prove
    // nothing.
    testsupport::drainEvents();
    EXPECT_EQ(screen->unsavedSaves, 0);
    EXPECT_EQ(screen->waitViewShows, 0);
    EXPECT_TRUE(storedNotSaved());
    EXPECT_TRUE(savedMovies().empty());

    platform::AlertView* again = offer();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->title(), "Warning");
}

// A missing file is not caught beforehand: the wait view appears and goes as usual, and the failed
// save leads to the "Error" alert. The stored mark stays set, so the movie is not taken for saved.
TEST_F(UnsavedMovieTest, AMovieThatHasGoneIsHandedOverAndTheAnswerDecides) {
    std::filesystem::remove(moviePath);
    recorder->saveUnsaved();
    ASSERT_TRUE(runUntil([this] { return screen->waitViewHides == 1; }, 30000));
    platform::AlertView* alert = platform::AlertView::visibleAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Error");
    EXPECT_TRUE(storedNotSaved());
}

// Only the global pointer is cleared. The fixture's screen is still alive, so its counter can show
// that "Save" never reached it, and the mark stays stored.
TEST_F(UnsavedMovieTest, TheButtonsDoNothingMoreWithoutAMainScreen) {
    recordingScreen = nullptr;
    platform::AlertView* alert = offer();
    ASSERT_NE(alert, nullptr);
    alert->dismissWithButtonIndex(1);
    testsupport::drainEvents();
    EXPECT_EQ(screen->unsavedSaves, 0);
    EXPECT_TRUE(storedNotSaved());
}

}  // namespace
