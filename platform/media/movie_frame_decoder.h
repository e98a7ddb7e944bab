#pragma once
#include <optional>
#include <string>

#include <QImage>

#include "platform/media/ffmpeg_video_reader.h"

struct SwsContext;

namespace platform {

struct DecodedFrame {
    QImage image;            // RGB32
    double seconds = 0.0;    // presentation time
    double duration = 0.0;   // how long it stands, 0 when the file does not say
};

// Reads a movie's video frames in presentation order, as images.
class MovieFrameDecoder {
public:
    MovieFrameDecoder();
    ~MovieFrameDecoder();
    MovieFrameDecoder(const MovieFrameDecoder&) = delete;
    MovieFrameDecoder& operator=(const MovieFrameDecoder&) = delete;

    bool open(const std::string& path, std::string* error);
    // The next frame; none at the end of the movie, and none with the reason
    // in `error` where the movie is damaged or cannot be read on.
    std::optional<DecodedFrame> next(std::string& error);
    // Back to the first frame.
    bool rewind();

private:
    std::optional<DecodedFrame> take(std::string& error);

    VideoReader reader_;
    FramePtr frame_;
    SwsContext* scaler_ = nullptr;
    bool open_ = false;
};

}  // namespace platform
