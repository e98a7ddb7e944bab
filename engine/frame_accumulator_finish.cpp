#include "engine/frame_accumulator.h"
#include "engine/thread_pool.h"

namespace {

constexpr float outputScale = 255.0f;
constexpr float meanFactor = 1.0f / 3.0f;
constexpr std::size_t pixelsPerChunk = 16384;

// Clamped to 0..1 first (a NaN becomes 0), so the conversion never wraps.
inline std::uint8_t toByte(float c) {
    c = c > 0.0f ? c : 0.0f;
    c = c < 1.0f ? c : 1.0f;
    return static_cast<std::uint8_t>(static_cast<int>(c * outputScale));
}

// One loop per combination of switches, so that none is tested per pixel.
template <bool dragShutter, bool saturate>
void finishRange(const float* working, std::uint8_t* destination, std::size_t begin, std::size_t end, float divisor,
                 float k) {
    for (std::size_t i = begin; i < end; ++i) {
        const float* in = working + 3 * i;
        float r = in[0], g = in[1], b = in[2];
        if constexpr (dragShutter) {
            r = r / divisor;
            g = g / divisor;
            b = b / divisor;
        }
        if constexpr (saturate) {
            // With drag shutter the mean is taken of the undivided sum, then divided.
            const float sum = dragShutter ? (in[1] + (in[0] + in[2])) / divisor : g + (r + b);
            const float m = sum * meanFactor;
            r = m + k * (r - m);
            g = m + k * (g - m);
            b = m + k * (b - m);
        }
        std::uint8_t* out = destination + 4 * i;
        out[0] = toByte(b);
        out[1] = toByte(g);
        out[2] = toByte(r);
        if constexpr (dragShutter) out[3] = 255;
    }
}

// Captures one reference only, so that handing it to the pool allocates
// nothing per frame.
template <bool dragShutter, bool saturate>
void finishAll(const float* working, std::uint8_t* destination, std::size_t pixels, float divisor, float k) {
    struct {
        const float* working;
        std::uint8_t* destination;
        float divisor, k;
    } const pass{working, destination, divisor, k};
    engine::parallelFor(pixels, pixelsPerChunk, [&pass](std::size_t begin, std::size_t end) {
        finishRange<dragShutter, saturate>(pass.working, pass.destination, begin, end, pass.divisor, pass.k);
    });
}

}  // namespace

void finishFrame(const float* working, std::uint8_t* destination, std::size_t pixels, const FinishSettings& settings) {
    const float d = settings.divisor;
    const float k = settings.saturation + settings.saturation;
    if (settings.dragShutter) {
        if (settings.saturate) finishAll<true, true>(working, destination, pixels, d, k);
        else finishAll<true, false>(working, destination, pixels, d, k);
    } else {
        if (settings.saturate) finishAll<false, true>(working, destination, pixels, d, k);
        else finishAll<false, false>(working, destination, pixels, d, k);
    }
}
