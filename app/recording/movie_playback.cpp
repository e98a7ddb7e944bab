/*
 * Runs one full-screen playback at a time, from playMovie to the notification that the player has
 * finished. playMovie registers the observer, creates the player and puts its view into the key
 * window; moviePlayBackDidFinish undoes these steps. The two share moviePlaying, which bars a
 * second start, and moviePlayer, which identifies the player to tear down.
 */
#include "app/recording/movie_playback.h"

#include <cstdio>

#include <QTransform>
#include <QWidget>

#include "app/capture/main_screen_link.h"
#include "app/recording/movie_path.h"
#include "platform/media/movie_player.h"
#include "platform/shell/device.h"
#include "platform/shell/key_window.h"
#include "platform/shell/notification_center.h"
#include "settings/device_class.h"

std::uint8_t moviePlaying = 0;
platform::MoviePlayer* moviePlayer = nullptr;
MoviePlayerDoneController* playbackDoneObserver = nullptr;

bool playButtonEnabled(const std::string& path, bool recording, float clock) {
    // Mode "r+b" neither creates nor empties the file, so a missing movie makes the open fail and
    // the check leaves an existing one intact.
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    if (file == nullptr) return false;
    std::fclose(file);
    return !recording && clock > 0.0f;
}

double playerRotationDegrees(float systemVersion, int interfaceOrientation) {
    if (systemVersion >= 8.0f) return 0.0;
    constexpr int landscapeLeft = static_cast<int>(platform::InterfaceOrientation::LandscapeLeft);
    // On 7.0, orientation 4 gives -90; any other value gives 90, including the 0 that playMovie
    // passes when there is no main screen.
    return interfaceOrientation == landscapeLeft ? -90.0 : 90.0;
}

QRect portraitScreenFrame(bool isIPad, bool isIPhone5) {
    if (isIPad) return QRect(0, 0, 768, 1024);
    if (isIPhone5) return QRect(0, 0, 320, 568);
    return QRect(0, 0, 320, 480);
}

void playMovie() {
    if (moviePlaying) return;
    moviePlaying = 1;
    if (playbackDoneObserver == nullptr) playbackDoneObserver = new MoviePlayerDoneController;
    // Registered anew for each playback, since the finish handler removes the registration; the
    // observer object itself is reused.
    platform::NotificationCenter::defaultCenter().addObserver(
        playbackDoneObserver, platform::MoviePlayerPlaybackDidFinishNotification,
        [](const platform::Notification& note) { playbackDoneObserver->moviePlayBackDidFinish(note); });

    moviePlayer = new platform::MoviePlayer(moviePath);
    moviePlayer->setControlStyle(platform::MovieControlStyle::Fullscreen);
    moviePlayer->setShouldAutoplay(true);
    moviePlayer->setRepeatMode(platform::MovieRepeatMode::One);

    platform::MoviePlayerView* view = moviePlayer->view();
    const float version = platform::currentDevice().systemVersionNumber();
    if (version < 8.0f) {
        const MainScreenLink* screen = mainViewController.load();
        const int orientation = screen != nullptr ? screen->interfaceOrientation() : 0;
        view->setTransform(QTransform().rotate(playerRotationDegrees(version, orientation)));
        view->setFrame(portraitScreenFrame(isIPad != 0, isIPhone5 != 0));
    }
    QWidget* window = platform::keyWindow();
    view->setFrame(window != nullptr ? window->rect() : QRect());
    if (window != nullptr) view->addToSuperview(window);
    moviePlayer->play();
}

void MoviePlayerDoneController::moviePlayBackDidFinish(const platform::Notification& notification) {
    // Only the player started here is torn down.
    if (notification.sender == nullptr || notification.sender != moviePlayer) return;
    // Without this, the next playMovie would add a second registration beside the old one.
    platform::NotificationCenter::defaultCenter().removeObserver(this,
                                                                 platform::MoviePlayerPlaybackDidFinishNotification);
    platform::MoviePlayer* player = moviePlayer;
    if (platform::MoviePlayerView* view = player->view()) view->removeFromSuperview();
    // Cleared before the delete so that the global never points to a destroyed player;
    // moviePlaying falls last, once a new playback may start.
    moviePlayer = nullptr;
    delete player;
    moviePlaying = 0;
}
