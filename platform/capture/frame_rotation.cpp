/*
 * Turns a picture by walking the destination and fetching each pixel from its place in the source,
 * so every destination pixel is written once. orientedSize() gives the size that rotateImage()
 * demands of the destination.
 */
#include "platform/capture/frame_rotation.h"

#include <cstring>

#include "platform/capture/capture_types.h"

namespace platform {

void orientedSize(int width, int height, int orientation, int& outWidth, int& outHeight) {
    const bool turned = orientation == VideoOrientationPortrait || orientation == VideoOrientationPortraitUpsideDown;
    outWidth = turned ? height : width;
    outHeight = turned ? width : height;
}

void rotateImage(const ImageBuffer& src, ImageBuffer& dest, int orientation) {
    const int w = src.width(), h = src.height();
    int dw = 0, dh = 0;
    orientedSize(w, h, orientation, dw, dh);
    // A destination of another size is left untouched, since the index sums below hold only for
    // the oriented size.
    if (dest.width() != dw || dest.height() != dh) return;
    src.lockBaseAddress();
    const uint8_t* base = src.baseAddress();
    const auto pixel = [&](int x, int y) {
        uint32_t v;
        std::memcpy(&v, base + static_cast<std::size_t>(y) * static_cast<std::size_t>(src.bytesPerRow()) + x * 4, 4);
        return v;
    };
    for (int y = 0; y < dh; ++y) {
        uint8_t* out = dest.row(y);
        for (int x = 0; x < dw; ++x) {
            uint32_t v;
            switch (orientation) {
                case VideoOrientationLandscapeLeft: v = pixel(w - 1 - x, h - 1 - y); break;
                // For a 640x480 source, destination (0, 0) takes source (0, 479) and destination
                // (479, 0) takes (0, 0): the left edge becomes the top.
                case VideoOrientationPortrait: v = pixel(y, h - 1 - x); break;
                case VideoOrientationPortraitUpsideDown: v = pixel(w - 1 - y, x); break;
                default: v = pixel(x, y); break;
            }
            std::memcpy(out + x * 4, &v, 4);
        }
    }
    src.unlockBaseAddress();
}

}  // namespace platform
