#pragma once
#include <cstdint>

// The resolution and camera chosen on the options screen, waiting for the
// rebuild to apply them once the frame work has drained. Written and read on
// the main thread only.
struct PendingResolution {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint8_t isHD = 0;
    std::uint8_t isFullHD = 0;
    std::uint8_t isFront = 0;
};

extern PendingResolution pendingResolution;
