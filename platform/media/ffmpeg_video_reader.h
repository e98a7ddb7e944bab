#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "platform/media/ffmpeg_log.h"

namespace platform {

struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

// Reads and decodes the video of a movie file or a capture device, one
// picture at a time, and says what went wrong at every step: the file
// camera, the movie player and the playability check all read through it.
// One thread at a time.
class VideoReader {
public:
    enum class Status {
        Frame,    // a picture is in `frame`
        Again,    // a device has none ready yet
        Damaged,  // a packet or picture was lost (the reason in `failure`); reading may go on
        End,      // no more pictures
        Error,    // reading cannot go on (the reason in `failure`)
    };

    VideoReader();
    ~VideoReader();
    VideoReader(const VideoReader&) = delete;
    VideoReader& operator=(const VideoReader&) = delete;

    // A movie file, which must be a regular file (a named pipe would block
    // for ever). FFmpeg reads its bytes and nothing else: no other file or URL
    // that the file names.
    bool openFile(const std::string& path, std::string& failure);
    // A capture device, read without blocking (Again in place of waiting for
    // its next picture) and without probing its stream, which would spin
    // while a dead camera gives nothing. Blocking reads give up soon after
    // `stop` is set. `options` may be null.
    bool openDevice(const std::string& url, const AVInputFormat* format, AVDictionary** options,
                    const std::atomic<bool>* stop, std::string& failure);

    Status read(AVFrame* frame, std::string& failure);
    // Back to the first picture, for playing in a loop.
    bool rewind();

    // The demuxer's names, "mov,mp4,m4a,3gp,3g2,mj2" for QuickTime and MP4.
    const char* containerName() const;
    double secondsOf(const AVFrame* frame) const;   // presentation time, or -1
    double durationOf(const AVFrame* frame) const;  // 0 when the file does not say
    double framesPerSecond() const;                 // 0 when unknown
    int width() const;
    int height() const;

private:
    class FileInput;
    static int interrupted(void* opaque) noexcept;
    bool openStream(const std::string& url, const AVInputFormat* format, AVDictionary** options, bool device,
                    std::string& failure);
    Status sendPacket(std::string& failure);
    bool endsInsideItsVideo(std::string& failure) const;

    std::unique_ptr<FfmpegLogSource> log_;  // named at the open
    std::unique_ptr<FileInput> file_;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVPacket* packet_ = nullptr;
    int stream_ = -1;
    bool packetHeld_ = false;  // read but refused by a full decoder: sent again first
    bool draining_ = false;
    const std::atomic<bool>* stop_ = nullptr;
};

}  // namespace platform
