#pragma once
#include <cstdint>
#include <memory>

#include "platform/base/png_image.h"

// The vignette mask of the current frame size, loaded by loadVignetteMask
// (engine.h). Empty until a mask loads; the old mask is released before the
// next one is read. Byte 0 of each mask pixel is the mask value: 255 leaves a
// pixel as it is, 0 darkens it fully.
struct VignetteMask {
    std::unique_ptr<platform::PngImage> maskImage;
    const platform::Bitmap* maskBitmap = nullptr;  // belongs to maskImage
    std::unique_ptr<std::uint8_t[]> maskData;     // own copy of the pixel bytes
    std::size_t maskDataSize = 0;
    const std::uint8_t* maskBytes = nullptr;      // first byte of maskData
};

// The process-wide mask record.
VignetteMask& vignetteMask();

// Darkens a float frame (R, G, B interleaved) in place by the loaded mask of
// the frame's size, at the given strength: each pixel is multiplied by
// ((m / 255) - 1) x strength + 1. A mask of another size leaves the frame as
// it is; an abort stops after the pixel in hand.
void applyVignette(float* image, std::int32_t width, std::int32_t height, float strength);
