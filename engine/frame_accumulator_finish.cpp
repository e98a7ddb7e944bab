#include "engine/frame_accumulator.h"
#include "engine/thread_pool.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
// Four pixels at a time with the same operations, in the same order, as the
// plain loop below: every result is bit-identical to it.
template <bool dragShutter, bool saturate>
inline void finishFour(const float* in, std::uint8_t* out, __m128 divisor, __m128 k) {
    const __m128 a0 = _mm_loadu_ps(in), a1 = _mm_loadu_ps(in + 4), a2 = _mm_loadu_ps(in + 8);
    // R0 G0 B0 R1 | G1 B1 R2 G2 | B2 R3 G3 B3 into R, G and B of the four.
    const __m128 r23 = _mm_shuffle_ps(a1, a2, _MM_SHUFFLE(0, 1, 0, 2));
    const __m128 g01 = _mm_shuffle_ps(a0, a1, _MM_SHUFFLE(0, 0, 0, 1));
    const __m128 g23 = _mm_shuffle_ps(a1, a2, _MM_SHUFFLE(0, 2, 0, 3));
    const __m128 b01 = _mm_shuffle_ps(a0, a1, _MM_SHUFFLE(1, 1, 2, 2));
    const __m128 inR = _mm_shuffle_ps(a0, r23, _MM_SHUFFLE(2, 0, 3, 0));
    const __m128 inG = _mm_shuffle_ps(g01, g23, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 inB = _mm_shuffle_ps(b01, a2, _MM_SHUFFLE(3, 0, 2, 0));
    __m128 r = inR, g = inG, b = inB;
    if constexpr (dragShutter) {
        r = _mm_div_ps(r, divisor);
        g = _mm_div_ps(g, divisor);
        b = _mm_div_ps(b, divisor);
    }
    if constexpr (saturate) {
        __m128 sum = dragShutter ? _mm_div_ps(_mm_add_ps(inG, _mm_add_ps(inR, inB)), divisor)
                                 : _mm_add_ps(g, _mm_add_ps(r, b));
        const __m128 m = _mm_mul_ps(sum, _mm_set1_ps(meanFactor));
        r = _mm_add_ps(m, _mm_mul_ps(k, _mm_sub_ps(r, m)));
        g = _mm_add_ps(m, _mm_mul_ps(k, _mm_sub_ps(g, m)));
        b = _mm_add_ps(m, _mm_mul_ps(k, _mm_sub_ps(b, m)));
    }
    // max returns its second operand for a NaN, so a NaN becomes 0 as below.
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), scale = _mm_set1_ps(outputScale);
    const __m128i byteB = _mm_cvttps_epi32(_mm_mul_ps(_mm_min_ps(_mm_max_ps(b, zero), one), scale));
    const __m128i byteG = _mm_cvttps_epi32(_mm_mul_ps(_mm_min_ps(_mm_max_ps(g, zero), one), scale));
    const __m128i byteR = _mm_cvttps_epi32(_mm_mul_ps(_mm_min_ps(_mm_max_ps(r, zero), one), scale));
    __m128i words = _mm_or_si128(byteB, _mm_or_si128(_mm_slli_epi32(byteG, 8), _mm_slli_epi32(byteR, 16)));
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    auto* target = reinterpret_cast<__m128i*>(out);
    if constexpr (dragShutter) {
        words = _mm_or_si128(words, alpha);
    } else {
        words = _mm_or_si128(words, _mm_and_si128(_mm_loadu_si128(target), alpha));
    }
    _mm_storeu_si128(target, words);
}
#endif

// One loop per combination of switches, so that none is tested per pixel.
template <bool dragShutter, bool saturate>
void finishRange(const float* working, std::uint8_t* destination, std::size_t begin, std::size_t end, float divisor,
                 float k) {
    std::size_t i = begin;
#if defined(__SSE2__)
    for (; i + 4 <= end; i += 4) {
        finishFour<dragShutter, saturate>(working + 3 * i, destination + 4 * i, _mm_set1_ps(divisor), _mm_set1_ps(k));
    }
#endif
    for (; i < end; ++i) {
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
