/*
 * Accepts exactly three sizes and turns every other pair, 480x640 included, into the default
 * 640x480.
 */
#include "app/capture/frame_size.h"

bool isFrameSizeOffered(std::int32_t width, std::int32_t height) {
    return (width == 640 && height == 480) || (width == 1280 && height == 720) || (width == 1920 && height == 1080);
}

FrameSize frameSizeInUse(std::int32_t width, std::int32_t height) {
    if (isFrameSizeOffered(width, height)) return {width, height};
    return {};
}
