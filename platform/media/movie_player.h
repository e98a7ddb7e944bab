#pragma once
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <QObject>
#include <QPointer>

#include "platform/media/movie_player_view.h"

namespace platform {

// Posted through the default notification centre, with the player as sender,
// when playback ends: the movie ran out, it could not be played, or the user
// pressed done.
inline constexpr const char* MoviePlayerPlaybackDidFinishNotification = "MPMoviePlayerPlaybackDidFinishNotification";

enum class MovieControlStyle { None = 0, Embedded = 1, Fullscreen = 2 };
enum class MovieRepeatMode { None = 0, One = 1 };
enum class MovieFinishReason { PlaybackEnded = 0, PlaybackError = 1, UserExited = 2 };

// Plays a movie file in its view, decoding on a thread of its own and showing
// each frame at its presentation time. Lives on the main thread.
class MoviePlayer : public QObject {
    Q_OBJECT
public:
    explicit MoviePlayer(std::string contentPath, QObject* parent = nullptr);
    ~MoviePlayer() override;

    const std::string& contentPath() const { return path_; }
    void setControlStyle(MovieControlStyle style);
    MovieControlStyle controlStyle() const { return style_; }
    // Whether playback starts by itself once the view is on screen.
    void setShouldAutoplay(bool autoplay) { autoplay_ = autoplay; }
    bool shouldAutoplay() const { return autoplay_; }
    void setRepeatMode(MovieRepeatMode mode) { repeat_ = mode; }
    MovieRepeatMode repeatMode() const { return repeat_.load(); }

    // The view; it belongs to the player, wherever it has been put.
    MoviePlayerView* view() const { return view_; }
    // Starts playback from the beginning, unless it runs. A view that is in no
    // window goes into the key window, filling it, or else full screen.
    void play();
    void stop();
    bool isPlaying() const { return thread_.joinable(); }
    // What the done control does: stops and posts the finish notification.
    void pressDone();

    int framesShown() const { return view_ ? view_->framesShown() : 0; }
    MovieFinishReason finishReason() const { return reason_; }
    std::string error() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Shared;
    void playbackThread(const std::shared_ptr<Shared>& shared) noexcept;
    void playbackLoop(const std::shared_ptr<Shared>& shared);
    void endPlayback(const std::shared_ptr<Shared>& shared, MovieFinishReason reason, const std::string& why);
    void finish(MovieFinishReason reason);

    std::string path_;
    QPointer<MoviePlayerView> view_;
    MovieControlStyle style_ = MovieControlStyle::Embedded;
    bool autoplay_ = true;
    std::atomic<MovieRepeatMode> repeat_{MovieRepeatMode::None};
    MovieFinishReason reason_ = MovieFinishReason::PlaybackEnded;
    bool finished_ = false;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

}  // namespace platform
