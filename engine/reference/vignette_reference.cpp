/*
 * Scales the three floats of each pixel in place by a factor from the first byte of its mask
 * entry, and leaves the image untouched if the mask does not fit it.
 */
#include "engine/reference/vignette_reference.h"

#include <cstddef>

#include "engine/reference/accumulator_reference.h"
#include "engine/vignette.h"

namespace reference {

void applyVignette(float* image, const VignetteMask& mask, std::int32_t width, std::int32_t height, float strength) {
    if (mask.width != width || mask.height != height || width < 1 || height < 1) return;
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (mask.bytesPerPixel == 0 || pixels * mask.bytesPerPixel > mask.bytes.size()) return;
    for (std::size_t i = 0; i < pixels; ++i) {
        const float m = static_cast<float>(mask.bytes[i * mask.bytesPerPixel]);
        // Strength 0 gives factor 1; a mask byte of 0 at strength 0.25 gives 0.75.
        const float factor = ((m * byteScale) - 1.0f) * strength + 1.0f;
        for (std::size_t c = 0; c < 3; ++c) image[3 * i + c] *= factor;
    }
}

}  // namespace reference
