#include "platform/media/movie_player.h"

#include <chrono>
#include <optional>

#include <QEvent>
#include <QMetaObject>
#include <QPushButton>

#include "platform/base/log.h"
#include "platform/media/movie_frame_decoder.h"
#include "platform/shell/key_window.h"
#include "platform/shell/main_thread.h"
#include "platform/shell/notification_center.h"

namespace platform {

// What the playback thread and the main thread share; it outlives both.
struct MoviePlayer::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::string error;
    // The newest frame to show, and whether the main thread has been asked.
    std::optional<QImage> pending;
    bool showQueued = false;
};

MoviePlayer::MoviePlayer(std::string contentPath, QObject* parent)
    : QObject(parent), path_(std::move(contentPath)), view_(new MoviePlayerView) {
    view_->installEventFilter(this);
    connect(view_, &MoviePlayerView::donePressed, this, &MoviePlayer::pressDone);
    setControlStyle(style_);
}

MoviePlayer::~MoviePlayer() {
    stop();
    if (view_) {
        view_->removeEventFilter(this);
        delete view_.data();
    }
}

void MoviePlayer::setControlStyle(MovieControlStyle style) {
    style_ = style;
    if (view_) view_->doneButton()->setVisible(style == MovieControlStyle::Fullscreen);
}

std::string MoviePlayer::error() const {
    if (!shared_) return {};
    std::lock_guard lock(shared_->mutex);
    return shared_->error;
}

bool MoviePlayer::eventFilter(QObject* watched, QEvent* event) {
    // The type first: the view sends events while it is being destroyed, and
    // then must not be looked at as a view.
    if (event->type() == QEvent::Show && watched == view_ && autoplay_ && !finished_ && !isPlaying()) {
        QMetaObject::invokeMethod(this, [this] { play(); }, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void MoviePlayer::play() {
    if (isPlaying() || !view_) return;
    if (view_->parentWidget() == nullptr) {
        if (QWidget* window = keyWindow()) {
            view_->setFrame(window->rect());
            view_->addToSuperview(window);
        } else {
            view_->showFullScreen();
        }
    }
    finished_ = false;
    shared_ = std::make_shared<Shared>();
    thread_ = std::thread([this, shared = shared_] { playbackThread(shared); });
}

void MoviePlayer::stop() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
    }
    shared_->wake.notify_all();
    thread_.join();
}

void MoviePlayer::pressDone() { finish(MovieFinishReason::UserExited); }

void MoviePlayer::finish(MovieFinishReason reason) {
    if (finished_) return;
    finished_ = true;
    reason_ = reason;
    stop();
    // Posted from the main loop, not from inside the button's click: the
    // observer tears the player down, view and button with it.
    QPointer<MoviePlayer> self(this);
    dispatchToMainThread([self] {
        if (self) NotificationCenter::defaultCenter().post(MoviePlayerPlaybackDidFinishNotification, self.data());
    });
}

void MoviePlayer::playbackThread(const std::shared_ptr<Shared>& shared) noexcept {
    try {
        playbackLoop(shared);
    } catch (...) {
        // Memory ran out: playback ends as a failure, and the player lives on.
        logCaughtException("Movie playback stopped");
        try {
            endPlayback(shared, MovieFinishReason::PlaybackError, "playback stopped: out of memory");
        } catch (...) {
            logCaughtException("Movie playback cannot report its end");
        }
    }
}

void MoviePlayer::endPlayback(const std::shared_ptr<Shared>& shared, MovieFinishReason reason,
                              const std::string& why) {
    {
        std::lock_guard lock(shared->mutex);
        if (shared->stopping) return;
        shared->error = why;
    }
    dispatchToMainThread([self = QPointer<MoviePlayer>(this), reason] {
        if (self) self->finish(reason);
    });
}

// Calls to the main thread go through the platform's queue, whose lock orders
// them after this thread's work; the player joins this thread before it goes,
// and a call that comes after it has gone does nothing.
void MoviePlayer::playbackLoop(const std::shared_ptr<Shared>& shared) {
    using Clock = std::chrono::steady_clock;
    auto end = [&](MovieFinishReason reason, const std::string& why) { endPlayback(shared, reason, why); };

    MovieFrameDecoder decoder;
    std::string why;
    if (!decoder.open(path_, &why)) return end(MovieFinishReason::PlaybackError, why);
    Clock::time_point passStart = Clock::now();
    double first = -1.0, last = 0.0, lastDuration = 0.0;
    bool shownThisPass = false;
    for (;;) {
        std::optional<DecodedFrame> frame = decoder.next(why);
        if (!frame && !why.empty()) return end(MovieFinishReason::PlaybackError, why);
        if (!frame) {
            if (!shownThisPass) return end(MovieFinishReason::PlaybackError, "no frame of the movie decodes");
            // The pass is over when the last frame's time is.
            const double length = last - first + (lastDuration > 0 ? lastDuration : 1.0 / 24.0);
            passStart += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(length));
            if (repeat_.load() != MovieRepeatMode::One) {
                std::unique_lock lock(shared->mutex);
                if (shared->wake.wait_until(lock, passStart, [&] { return shared->stopping; })) return;
                lock.unlock();
                return end(MovieFinishReason::PlaybackEnded, {});
            }
            if (!decoder.rewind()) return end(MovieFinishReason::PlaybackError, "the movie cannot start again");
            first = -1.0;
            shownThisPass = false;
            continue;
        }
        if (first < 0) first = frame->seconds;
        last = frame->seconds;
        lastDuration = frame->duration;
        const auto due = passStart + std::chrono::duration_cast<Clock::duration>(
                                         std::chrono::duration<double>(frame->seconds - first));
        std::unique_lock lock(shared->mutex);
        if (shared->wake.wait_until(lock, due, [&] { return shared->stopping; })) return;
        shared->pending = std::move(frame->image);
        shownThisPass = true;
        if (shared->showQueued) continue;  // the main thread is behind: it shows the newest frame
        shared->showQueued = true;
        lock.unlock();
        dispatchToMainThread([self = QPointer<MoviePlayer>(this), shared] {
            std::optional<QImage> image;
            {
                std::lock_guard hold(shared->mutex);
                image.swap(shared->pending);
                shared->showQueued = false;
            }
            if (self && self->view_ && image) self->view_->showFrame(*image);
        });
    }
}

}  // namespace platform
