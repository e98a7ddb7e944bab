#pragma once
#include <cstdint>
#include <string>

#include <QRect>

namespace platform {
class MoviePlayer;
struct Notification;
}  // namespace platform

// Playing the movie file full screen in the key window, looping, until the
// user presses the player's done control. Main thread only.

// The play button is enabled exactly when the movie file can be opened for
// reading and writing (it is closed again at once), no recording runs and the
// last recording of this run wrote at least one frame.
bool playButtonEnabled(const std::string& path, bool recording, float clock);

// Plays moviePath; does nothing while a movie plays.
void playMovie();

// Tears the player down once its playback has finished.
class MoviePlayerDoneController {
public:
    void moviePlayBackDidFinish(const platform::Notification& notification);
};

// Set while a player is on screen.
extern std::uint8_t moviePlaying;
// The player on screen, owned here from the start of a playback to its end.
extern platform::MoviePlayer* moviePlayer;
// Made at the first playback and kept for the run.
extern MoviePlayerDoneController* playbackDoneObserver;

// How the player's view is turned on a system below 8.0, whose screen is
// portrait: +90 degrees, or -90 in landscape left (orientation 4). None
// (0) from 8.0 on.
double playerRotationDegrees(float systemVersion, int interfaceOrientation);
// The portrait screen of such a system, by device class.
QRect portraitScreenFrame(bool isIPad, bool isIPhone5);
