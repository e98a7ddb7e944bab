#include "engine/frame_accumulator.h"
#include "engine/reference/accumulator_reference.h"
#include "engine/simd_lanes.h"
#include "engine/thread_pool.h"

namespace {

constexpr std::size_t pixelsPerChunk = 16384;

// Clamped to 0..1 and truncated, lane by lane as reference::toByte does; a
// NaN becomes 0.
inline UInt4 bytesOf(Float4 c) {
    const Float4 clamped = laneMin(laneMax(c, Float4{}), spreadFloat4(1.0f));
    return reinterpret_cast<UInt4>(truncatedInt4(clamped * spreadFloat4(reference::outputScale)));
}

// Four pixels at a time with the same operations, in the same order, as
// reference::finishPixel: every result is bit-identical to it.
template <bool dragShutter, bool saturate>
inline void finishFour(const float* in, std::uint8_t* out, Float4 divisor, Float4 k) {
    const Float4 a0 = loadFloat4(in), a1 = loadFloat4(in + 4), a2 = loadFloat4(in + 8);
    // R0 G0 B0 R1 | G1 B1 R2 G2 | B2 R3 G3 B3 into R, G and B of the four.
    // Each shuffle takes two lanes of each operand, as one instruction can.
    const Float4 r23 = __builtin_shufflevector(a1, a2, 2, 0, 5, 4);  // R2 G1 R3 B2
    const Float4 g01 = __builtin_shufflevector(a0, a1, 1, 0, 4, 4);  // G0 R0 G1 G1
    const Float4 g23 = __builtin_shufflevector(a1, a2, 3, 0, 6, 4);  // G2 G1 G3 B2
    const Float4 b01 = __builtin_shufflevector(a0, a1, 2, 2, 5, 5);  // B0 B0 B1 B1
    const Float4 inR = __builtin_shufflevector(a0, r23, 0, 3, 4, 6);
    const Float4 inG = __builtin_shufflevector(g01, g23, 0, 2, 4, 6);
    const Float4 inB = __builtin_shufflevector(b01, a2, 0, 2, 4, 7);
    Float4 r = inR, g = inG, b = inB;
    if constexpr (dragShutter) {
        r = r / divisor;
        g = g / divisor;
        b = b / divisor;
    }
    if constexpr (saturate) {
        const Float4 sum = dragShutter ? (inG + (inR + inB)) / divisor : g + (r + b);
        const Float4 m = sum * spreadFloat4(reference::meanFactor);
        r = m + k * (r - m);
        g = m + k * (g - m);
        b = m + k * (b - m);
    }
    UInt4 words = bytesOf(b) | (bytesOf(g) << 8) | (bytesOf(r) << 16);
    const UInt4 alpha = {0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u};
    if constexpr (dragShutter) {
        words |= alpha;
    } else {
        words |= loadUInt4(out) & alpha;
    }
    storeUInt4(out, words);
}

// One loop per combination of switches, so that none is tested per pixel.
template <bool dragShutter, bool saturate>
void finishRange(const float* working, std::uint8_t* destination, std::size_t begin, std::size_t end,
                 const FinishSettings& settings) {
    const Float4 divisor = spreadFloat4(settings.divisor);
    const Float4 k = spreadFloat4(settings.saturation + settings.saturation);
    std::size_t i = begin;
    for (; i + 4 <= end; i += 4) finishFour<dragShutter, saturate>(working + 3 * i, destination + 4 * i, divisor, k);
    for (; i < end; ++i) reference::finishPixel(working + 3 * i, destination + 4 * i, settings);
}

// Captures one reference only, so that handing it to the pool allocates
// nothing per frame.
template <bool dragShutter, bool saturate>
void finishAll(const float* working, std::uint8_t* destination, std::size_t pixels, const FinishSettings& settings) {
    struct {
        const float* working;
        std::uint8_t* destination;
        const FinishSettings& settings;
    } const pass{working, destination, settings};
    engine::parallelFor(pixels, pixelsPerChunk, [&pass](std::size_t begin, std::size_t end) {
        finishRange<dragShutter, saturate>(pass.working, pass.destination, begin, end, pass.settings);
    });
}

}  // namespace

void finishFrame(const float* working, std::uint8_t* destination, std::size_t pixels, const FinishSettings& settings) {
    if (settings.dragShutter) {
        if (settings.saturate) finishAll<true, true>(working, destination, pixels, settings);
        else finishAll<true, false>(working, destination, pixels, settings);
    } else {
        if (settings.saturate) finishAll<false, true>(working, destination, pixels, settings);
        else finishAll<false, false>(working, destination, pixels, settings);
    }
}
