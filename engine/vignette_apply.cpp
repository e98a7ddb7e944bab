#include "settings/pipeline_flags.h"
#include "engine/thread_pool.h"
#include "engine/vignette.h"

namespace {

constexpr float byteScale = 1.0f / 255.0f;
constexpr std::size_t pixelsPerChunk = 16384;

}  // namespace

void applyVignette(float* image, std::int32_t width, std::int32_t height, float strength) {
    const VignetteMask& mask = vignetteMask();
    if (!mask.maskBitmap || !mask.maskBytes) return;
    const std::size_t bytesPerPixel = static_cast<std::size_t>(mask.maskBitmap->bitsPerPixel / 8);
    if (mask.maskBitmap->width != width || mask.maskBitmap->height != height) return;
    if (width < 1 || height < 1) return;
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // Mask pixels are read packed, row after row; never past the copy's end.
    if (bytesPerPixel == 0 || pixels * bytesPerPixel > mask.maskDataSize) return;
    // Captured by one reference, so that handing the pass to the pool
    // allocates nothing per frame.
    struct {
        float* image;
        const std::uint8_t* maskBytes;
        std::size_t bytesPerPixel;
        float strength;
    } const pass{image, mask.maskBytes, bytesPerPixel, strength};

    // The plain loop tests the abort flag after every pixel. Testing it before
    // every pixel but the first is the same, and lets every chunk stop at its
    // next pixel once the flag is set.
    engine::parallelFor(pixels, pixelsPerChunk, [&pass](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            if (i != 0 && pipelineFlags.abortRequested) return;
            const float m = static_cast<float>(pass.maskBytes[i * pass.bytesPerPixel]);
            const float factor = ((m * byteScale) - 1.0f) * pass.strength + 1.0f;
            float* pixel = pass.image + i * 3;
            pixel[0] *= factor;
            pixel[1] *= factor;
            pixel[2] *= factor;
        }
    });
}
