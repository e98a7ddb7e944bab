#pragma once
#include <cstdint>

// The frame size that the buffers and the movie use for the Width and Height
// settings. The store does not range-check them, so a damaged one could ask
// for an impossible or odd size; anything but 640x480, 1280x720 or 1920x1080
// falls back to 640x480, as the camera presets do. The settings keep their
// value. Any thread.
struct FrameSize {
    std::int32_t width = 640;
    std::int32_t height = 480;
    bool operator==(const FrameSize&) const = default;
};

bool isFrameSizeOffered(std::int32_t width, std::int32_t height);
FrameSize frameSizeInUse(std::int32_t width, std::int32_t height);
