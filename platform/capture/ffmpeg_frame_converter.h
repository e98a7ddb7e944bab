#pragma once
#include <memory>

extern "C" {
#include <libavutil/frame.h>
}

#include "platform/capture/image_buffer.h"

struct SwsContext;

namespace platform {

// Where a picture of one shape is cut to fill another without distortion:
// the middle part, trimmed evenly at two sides, offsets on a 4-pixel grid.
struct CropRect {
    int x, y, width, height;
    bool operator==(const CropRect&) const = default;
};
CropRect cropToAspect(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight);

// Turns decoded pictures into opaque BGRA camera pictures of the target size,
// cropped to its shape and scaled.
class FrameConverter {
public:
    FrameConverter() = default;
    ~FrameConverter();
    FrameConverter(const FrameConverter&) = delete;
    FrameConverter& operator=(const FrameConverter&) = delete;

    // False when the picture's pixel format cannot be converted.
    bool convert(const AVFrame* frame, ImageBuffer& target);

    // Converts a decoded picture into a buffer of the given size taken from
    // `pool`, and lets the decoded picture go; null when it cannot be converted.
    std::shared_ptr<ImageBuffer> convertIntoPool(AVFrame* frame, ImageBufferPool& pool, int width, int height);

private:
    SwsContext* scaler_ = nullptr;
};

}  // namespace platform
