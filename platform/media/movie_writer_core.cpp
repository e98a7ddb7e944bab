/*
 * Turns appended pixel buffers into an encoded movie on a separate thread. append converts a
 * buffer and stamps it with its tick, then puts it in a bounded queue; encodeLoop takes frames out
 * in order, encodes them and flushes fragments when the schedule calls for it. finish lets the
 * queue drain, joins the thread and reports whether the movie was completed. A failure on either
 * side goes through failWith, which wakes whoever is waiting.
 */
#include "platform/media/movie_writer_core.h"

#include "platform/base/log.h"
#include "platform/media/pixel_buffer.h"
#include "platform/media/presentation_time.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace platform {

MovieWriterCore::MovieWriterCore(std::string path) : path_(std::move(path)) {}

MovieWriterCore::~MovieWriterCore() {
    // A writer dropped while writing still leaves a complete movie.
    if (state_.load() == State::Writing) finish();
    // After a failure finish may not have run, and destroying a joinable std::thread would
    // terminate the process. Only once the thread is gone can the frames it left be freed.
    if (thread_.joinable()) thread_.join();
    dropQueue();
}

bool MovieWriterCore::openFile(std::string* error) {
    std::string reason;
    if (encoder_.openFile(path_, &reason)) return true;
    logFormat("Movie writer cannot write %s: %s", path_.c_str(), reason.c_str());
    if (error) *error = reason;
    return false;
}

std::string MovieWriterCore::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

bool MovieWriterCore::start(const MovieEncoderSettings& settings) {
    // A writer starts once: a failed start leaves the state at Failed, so another attempt is
    // refused here.
    if (state_.load() != State::Unknown) return false;
    settings_ = settings;
    std::string reason;
    if (!encoder_.start(settings, &reason)) {
        failWith(reason);
        encoder_.abandon();
        return false;
    }
    converter_ = std::make_unique<BgraFrameConverter>(settings.width, settings.height);
    // Must come before the thread starts, since encodeLoop returns at once in any other state, and
    // after the converter exists, since append uses it as soon as it sees Writing.
    state_ = State::Writing;
    thread_ = std::thread([this] { encodeThread(); });
    return true;
}

void MovieWriterCore::setSessionStart(MediaTime start) {
    std::lock_guard lock(appendMutex_);
    // The first valid start stands and later ones are ignored; append refuses frames until there
    // is one.
    if (start.isValid() && !sessionStart_) sessionStart_ = start;
}

void MovieWriterCore::failWith(const std::string& reason) {
    {
        // The state changes under the mutex so that a waiter cannot test its condition, miss the
        // change and then sleep through the wake-up. Callers must not hold `mutex_`. The first
        // reason is kept.
        std::lock_guard lock(mutex_);
        if (error_.empty()) error_ = reason;
        state_ = State::Failed;
    }
    logFormat("Movie writer failed on %s: %s", path_.c_str(), reason.c_str());
    room_.notify_all();
    work_.notify_all();
}

void MovieWriterCore::dropQueue() {
    std::lock_guard lock(mutex_);
    for (QueuedFrame& queued : queue_) av_frame_free(&queued.frame);
    queue_.clear();
}

bool MovieWriterCore::isReady() const {
    // Only a writer at work makes its caller wait; one that cannot take frames
    // says so through the append, so that no caller polls for ever.
    std::lock_guard lock(mutex_);
    return state_.load() != State::Writing || finishing_ || queue_.size() < queueCapacity;
}

// The append lock is held to the end, even while waiting for room, so frames enter the queue in
// the order their ticks were computed. It is taken before `mutex_`. From conversion on, the frame
// is freed here on every path that does not queue it.
bool MovieWriterCore::append(const PixelBuffer& buffer, MediaTime time) {
    std::lock_guard appendLock(appendMutex_);
    if (state_.load() != State::Writing || !sessionStart_) return false;
    const std::optional<int64_t> ticks = movieTicksForFrame(time, *sessionStart_, settings_.timescale, lastTicks_);
    if (!ticks) return false;
    AVFrame* frame = converter_->convert(buffer);
    if (frame == nullptr) return false;
    frame->pts = *ticks;
    std::unique_lock lock(mutex_);
    // A full queue blocks the caller, but failure and finish also end the wait, so the state has
    // to be tested again afterwards.
    room_.wait(lock, [&] { return queue_.size() < queueCapacity || state_.load() != State::Writing || finishing_; });
    if (state_.load() != State::Writing || finishing_) {
        av_frame_free(&frame);
        return false;
    }
    try {
        queue_.push_back(QueuedFrame{frame, FragmentSchedule::Clock::now()});
    } catch (...) {
        logCaughtException("Movie writer refused a frame");
        av_frame_free(&frame);
        return false;
    }
    // Advanced only once the frame is queued, so a refused frame does not move the time line.
    lastTicks_ = ticks;
    lock.unlock();
    work_.notify_one();
    return true;
}

void MovieWriterCore::encodeThread() noexcept {
    try {
        encodeLoop();
    } catch (...) {
        logCaughtException("Movie writer stopped");
        try {
            // Reporting builds strings and can itself throw. The fallback only sets the state and
            // wakes the waiters, so a blocked append still returns.
            failWith("out of memory");
        } catch (...) {
            {
                std::lock_guard lock(mutex_);
                state_ = State::Failed;
            }
            room_.notify_all();
            work_.notify_all();
        }
    }
}

void MovieWriterCore::encodeLoop() {
    FragmentSchedule schedule;
    schedule.timescale = settings_.timescale;
    std::string reason;
    for (;;) {
        std::unique_lock lock(mutex_);
        if (state_.load() != State::Writing) return;
        if (queue_.empty()) {
            // Tested only when the queue is empty, so frames queued before finish are still
            // encoded.
            if (finishing_) break;
            if (!schedule.pending) {
                work_.wait(lock);
                continue;
            }
            // Any wake-up before the deadline goes back to look at the queue again. On a timeout
            // the pending fragment is flushed with the lock released, so appends can go on
            // meanwhile.
            if (work_.wait_until(lock, schedule.deadline()) == std::cv_status::no_timeout) continue;
            lock.unlock();
            if (!encoder_.flushFragment(&reason)) return failWith(reason);
            schedule.noteFlushed();
            continue;
        }
        QueuedFrame next = queue_.front();
        queue_.pop_front();
        lock.unlock();
        room_.notify_one();

        // Read now because the frame is freed before the schedule is told of it.
        const int64_t ticks = next.frame->pts;
        bool encoded = false;
        try {
            encoded = encoder_.encode(next.frame, &reason);
        } catch (...) {  // the frame is dropped; the movie goes on
            logCaughtException("Movie writer dropped a frame");
            av_frame_free(&next.frame);
            continue;
        }
        av_frame_free(&next.frame);
        if (!encoded) return failWith(reason);
        schedule.noteFrame(next.appended, ticks);
        // The timed wait above is reached only with an empty queue; under a steady stream of
        // frames this check is what flushes on time.
        if (schedule.isDue(FragmentSchedule::Clock::now())) {
            if (!encoder_.flushFragment(&reason)) return failWith(reason);
            schedule.noteFlushed();
        }
    }
    if (!encoder_.finish(&reason)) return failWith(reason);
    state_ = State::Completed;
}

// Blocks until the encoding thread ends, so it must not be called from that thread. Only the first
// call can return true; a repeated one returns false even for a completed movie.
bool MovieWriterCore::finish() {
    {
        std::lock_guard lock(mutex_);
        if (finishing_) return false;
        finishing_ = true;
    }
    room_.notify_all();
    work_.notify_all();
    if (thread_.joinable()) thread_.join();
    if (state_.load() == State::Unknown) {
        failWith("the movie was never started");
    }
    // With the thread joined, nothing else takes from the queue or uses the encoder. Frames remain
    // here only if encoding stopped early.
    dropQueue();
    encoder_.abandon();
    return state_.load() == State::Completed;
}

}  // namespace platform
