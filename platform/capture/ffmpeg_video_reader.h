#pragma once
#include <atomic>
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace platform {

struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

// The text of an FFmpeg error code.
std::string ffmpegErrorText(int code);

// Reads and decodes the video of a file or a capture device, one picture at a
// time. Blocking reads give up soon after `stop` is set.
class VideoReader {
public:
    enum class Status { Frame, Again, End, Error };

    VideoReader();
    ~VideoReader();
    VideoReader(const VideoReader&) = delete;
    VideoReader& operator=(const VideoReader&) = delete;

    // `options` may be null. A capture device is read without blocking (Again
    // in place of waiting for its next picture) and without probing its
    // stream, which would spin while a dead camera gives nothing.
    bool open(const std::string& url, const AVInputFormat* format, AVDictionary** options,
              const std::atomic<bool>* stop, std::string& failure, bool device = false);

    // The next picture into `frame`; Again when a device has none ready yet.
    Status read(AVFrame* frame, std::string& failure);
    // Back to the first picture, for playing in a loop.
    bool rewind();

    double secondsOf(const AVFrame* frame) const;  // presentation time, or -1
    double framesPerSecond() const;                // 0 when unknown
    int width() const;
    int height() const;

private:
    static int interrupted(void* opaque);

    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVPacket* packet_ = nullptr;
    int stream_ = -1;
    bool draining_ = false;
    const std::atomic<bool>* stop_ = nullptr;
};

}  // namespace platform
