#pragma once
#include <cstdint>

struct AVFrame;
struct SwsContext;

namespace platform {

class PixelBuffer;

// Converts BGRA pixels into a new 4:2:0 frame for the H.264 encoder (BT.601,
// limited range). The result owns its pixels, so the source is free at once.
class BgraFrameConverter {
public:
    BgraFrameConverter(int width, int height);
    ~BgraFrameConverter();
    BgraFrameConverter(const BgraFrameConverter&) = delete;
    BgraFrameConverter& operator=(const BgraFrameConverter&) = delete;

    // Null when the buffer's size differs or memory runs out. The caller frees
    // the frame with av_frame_free.
    AVFrame* convert(const PixelBuffer& buffer);

private:
    int width_;
    int height_;
    SwsContext* scaler_ = nullptr;
};

}  // namespace platform
