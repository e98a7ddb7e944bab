#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/frame_accumulator.h"

// The accumulator's two passes as plain loops, one pixel and one channel at a
// time, in the order the operations are described: what the passes in lanes
// and threads must match bit for bit, and the code of the few pixels at the
// end of a range that do not fill the lanes.
namespace reference {

inline constexpr float byteScale = 1.0f / 255.0f;  // the float nearest to 1/255
inline constexpr float outputScale = 255.0f;
inline constexpr float meanFactor = 1.0f / 3.0f;  // the float nearest to 1/3

// R, G and B of one source pixel (4 bytes) added to, or written over, the
// pixel's three floats of the sum.
inline void convertPixel(float* sum, const std::uint8_t* source, bool adding) {
    for (std::size_t c = 0; c < 3; ++c) {
        const float value = static_cast<float>(source[c]) * byteScale;
        sum[c] = adding ? sum[c] + value : value;
    }
}

void convertFrame(float* sum, const std::uint8_t* source, std::size_t pixels, bool adding);

// Clamped to 0..1 first (a NaN becomes 0), so that the conversion never wraps.
inline std::uint8_t toByte(float c) {
    c = c > 0.0f ? c : 0.0f;
    c = c < 1.0f ? c : 1.0f;
    return static_cast<std::uint8_t>(static_cast<int>(c * outputScale));
}

// One finished pixel: the average, the saturation boost around the pixel's
// mean, then B, G, R (and alpha with drag shutter) as bytes.
inline void finishPixel(const float* in, std::uint8_t* out, const FinishSettings& settings) {
    const float d = settings.divisor;
    float r = in[0], g = in[1], b = in[2];
    if (settings.dragShutter) {
        r = r / d;
        g = g / d;
        b = b / d;
    }
    if (settings.saturate) {
        // With drag shutter the mean is taken of the undivided sum, then divided.
        const float sum = settings.dragShutter ? (in[1] + (in[0] + in[2])) / d : g + (r + b);
        const float m = sum * meanFactor;
        const float k = settings.saturation + settings.saturation;
        r = m + k * (r - m);
        g = m + k * (g - m);
        b = m + k * (b - m);
    }
    out[0] = toByte(b);
    out[1] = toByte(g);
    out[2] = toByte(r);
    if (settings.dragShutter) out[3] = 255;
}

void finishFrame(const float* working, std::uint8_t* destination, std::size_t pixels, const FinishSettings& settings);

}  // namespace reference
