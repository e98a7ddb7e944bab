#pragma once
#include <cstdint>
#include <deque>
#include <string>

#include "platform/media/movie_file_output.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

namespace platform {

struct MovieEncoderSettings {
    int width = 0;
    int height = 0;
    int64_t averageBitRate = 0;  // bits per second of movie
    int32_t timescale = 1000;    // ticks per second of the frames' presentation times
    // Frames come from a live source that must not wait: an encoding fast
    // enough for 24 frames a second at the frame's size.
    bool realTime = false;
};

// H.264 into a fragmented QuickTime movie, on one thread: frames go in with
// their presentation times; flushFragment makes everything encoded so far
// readable from the file, so that a process that dies leaves a playable movie.
class MovieEncoder {
public:
    MovieEncoder() = default;
    ~MovieEncoder();
    MovieEncoder(const MovieEncoder&) = delete;
    MovieEncoder& operator=(const MovieEncoder&) = delete;

    bool openFile(const std::string& path, std::string* error);
    bool start(const MovieEncoderSettings& settings, std::string* error);
    // `frame` is 4:2:0 with its pts in ticks of the timescale, strictly after
    // the previous frame's.
    bool encode(AVFrame* frame, std::string* error);
    bool flushFragment(std::string* error);
    // Drains the encoder and completes the file.
    bool finish(std::string* error);
    // Closes the file as it stands, without completing it.
    void abandon();

private:
    bool drainPackets(std::string* error);
    bool writeHeld(int64_t duration, std::string* error);
    bool fail(const std::string& what, int code, std::string* error);
    void followFrameRate(int64_t ticks);
    int64_t typicalDuration() const;

    MovieFileOutput output_;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVStream* stream_ = nullptr;
    AVPacket* packet_ = nullptr;
    // The newest packet waits for the next one, which tells its duration.
    AVPacket* held_ = nullptr;
    bool holding_ = false;
    int64_t lastInterval_ = 0;
    int64_t shortestInterval_ = 0;
    // The encoder sees frames at a steady nominal rate, numbered in order; the
    // real times wait here and go back onto the packets, which come out in
    // the same order.
    std::deque<int64_t> pendingTicks_;
    int64_t framesSent_ = 0;
    int64_t firstTicks_ = 0;
    int64_t previousTicks_ = 0;
    int64_t lastKeyframePts_ = INT64_MIN;
    bool headerWritten_ = false;
    MovieEncoderSettings settings_;
};

}  // namespace platform
