/*
 * Holds the state shared by the threads that append frames and the one that encodes them. A writer
 * is used once: start moves it from Unknown to Writing, and it ends as Completed or Failed. Frames
 * are accepted only while it is writing and after a session start has been set.
 */
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/media/bgra_frame_converter.h"
#include "platform/media/fragment_schedule.h"
#include "platform/media/media_time.h"
#include "platform/media/movie_encoder.h"

struct AVFrame;

namespace platform {

class PixelBuffer;

// What an asset writer, its input and its adaptor share: the movie file, the
// queue of converted frames and the encoding thread that empties it.
class MovieWriterCore {
public:
    enum class State { Unknown = 0, Writing = 1, Completed = 2, Failed = 3 };
    // With six frames waiting, isReady turns false and append blocks until the encoding thread
    // takes one.
    static constexpr std::size_t queueCapacity = 6;

    explicit MovieWriterCore(std::string path);
    ~MovieWriterCore();
    MovieWriterCore(const MovieWriterCore&) = delete;
    MovieWriterCore& operator=(const MovieWriterCore&) = delete;

    bool openFile(std::string* error);
    bool start(const MovieEncoderSettings& settings);
    void setSessionStart(MediaTime start);
    bool append(const PixelBuffer& buffer, MediaTime time);
    bool isReady() const;
    bool finish();

    State state() const { return state_.load(); }
    std::string error() const;

private:
    struct QueuedFrame {
        // Owned by the queue entry through a bare pointer: whoever removes the entry must free the
        // frame.
        AVFrame* frame;
        FragmentSchedule::Clock::time_point appended;
    };
    void encodeThread() noexcept;
    void encodeLoop();
    void failWith(const std::string& reason);
    void dropQueue();

    const std::string path_;
    MovieEncoder encoder_;
    std::unique_ptr<BgraFrameConverter> converter_;
    MovieEncoderSettings settings_;

    std::mutex appendMutex_;  // one append at a time: converter and time line
    std::optional<MediaTime> sessionStart_;
    // Tick of the last queued frame, empty before the first; the next frame's tick is worked out
    // against it.
    std::optional<int64_t> lastTicks_;

    // Guards the queue, the finishing flag and the error text. The state is atomic as well, so it
    // can be read without this lock.
    mutable std::mutex mutex_;
    // append waits here for space in the queue.
    std::condition_variable room_;
    // The encoding thread waits here for a frame, for finish or for a failure.
    std::condition_variable work_;
    std::deque<QueuedFrame> queue_;
    bool finishing_ = false;
    std::string error_;
    std::atomic<State> state_{State::Unknown};
    std::thread thread_;
};

}  // namespace platform
