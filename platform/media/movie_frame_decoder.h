#pragma once
#include <optional>
#include <string>

#include <QImage>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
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
    // The next frame, or none at the end (or on a read error).
    std::optional<DecodedFrame> next();
    // Back to the first frame.
    bool rewind();

private:
    std::optional<DecodedFrame> take();

    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    SwsContext* scaler_ = nullptr;
    int stream_ = -1;
    bool draining_ = false;
};

}  // namespace platform
