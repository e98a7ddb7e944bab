#include "engine/reference/accumulator_reference.h"
#include "engine/thread_pool.h"
#include "engine/vignette.h"

namespace {

constexpr std::size_t pixelsPerChunk = 16384;

}  // namespace

void applyVignette(float* image, const VignettePass& pass) {
    const VignetteMask* mask = pass.mask;
    if (!mask) return;
    const std::int32_t width = pass.width, height = pass.height;
    if (mask->width != width || mask->height != height) return;
    if (width < 1 || height < 1) return;
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // Mask pixels are read packed, row after row; never past the bytes' end.
    const std::size_t bytesPerPixel = mask->bytesPerPixel;
    if (bytesPerPixel == 0 || pixels * bytesPerPixel > mask->bytes.size()) return;
    // Captured by one reference, so that handing the pass to the pool
    // allocates nothing per frame.
    struct {
        float* image;
        const std::uint8_t* maskBytes;
        std::size_t bytesPerPixel;
        float strength;
        const AbortFlag& abort;
    } const work{image, mask->bytes.data(), bytesPerPixel, pass.strength, pass.abort};

    // The plain loop tests the abort flag after every pixel. Testing it before
    // every pixel but the first is the same, and lets every chunk stop at its
    // next pixel once the flag is set.
    engine::parallelFor(pixels, pixelsPerChunk, [&work](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            if (i != 0 && abortSet(work.abort)) return;
            const float m = static_cast<float>(work.maskBytes[i * work.bytesPerPixel]);
            const float factor = ((m * reference::byteScale) - 1.0f) * work.strength + 1.0f;
            float* pixel = work.image + i * 3;
            pixel[0] *= factor;
            pixel[1] *= factor;
            pixel[2] *= factor;
        }
    });
}
