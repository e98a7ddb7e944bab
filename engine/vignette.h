#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/abort_flag.h"

// A vignette mask of one frame size, never changed once made: whoever holds
// it may read it on any thread. Byte 0 of each mask pixel is the mask value:
// 255 leaves a pixel as it is, 0 darkens it fully.
struct VignetteMask {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::size_t bytesPerPixel = 0;   // the whole part of the bitmap's bits per pixel / 8
    std::vector<std::uint8_t> bytes;  // the bitmap's pixel bytes; pixel i starts at i x bytesPerPixel
};

// The resource of the mask for a frame size (isFullHD is tested before isHD,
// which 1920x1080 also sets).
const char* vignetteMaskResource(bool isFullHD, bool isHD);

// Decodes the "png" resource of that name; nullptr when it is missing or
// cannot be decoded.
std::shared_ptr<const VignetteMask> readVignetteMask(const char* resource);

// The process-wide mask that loadVignetteMask (engine.h) installs: taken and
// replaced whole, atomically, so a reader keeps the mask it took for as long
// as it holds it, whatever is installed meanwhile. nullptr until a mask
// loads, and after a load that found none.
std::shared_ptr<const VignetteMask> vignetteMask();
void installVignetteMask(std::shared_ptr<const VignetteMask> mask);

struct VignettePass {
    const VignetteMask* mask;  // nullptr: none loaded
    std::int32_t width;
    std::int32_t height;
    float strength;  // 0 leaves the frame, 1 applies the full mask
    const AbortFlag& abort;
};

// Darkens a float frame (R, G, B interleaved) in place by a mask of the
// frame's size: each pixel is multiplied by ((m / 255) - 1) x strength + 1.
// No mask, or one of another size, leaves the frame as it is; an abort stops
// after the pixel in hand.
void applyVignette(float* image, const VignettePass& pass);
