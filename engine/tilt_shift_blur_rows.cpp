#include <atomic>
#include <cstddef>

#include "app/settings/pipeline_flags.h"
#include "engine/thread_pool.h"
#include "engine/tilt_shift_blur.h"
#include "engine/tilt_shift_blur_recursion.h"

namespace {

// The three channels of one pixel side by side (the fourth lane idles at 0):
// every lane sees exactly the operations of the plain per-channel loop.
typedef float Pixel __attribute__((vector_size(16)));

inline Pixel loadPixel(const float* p) { return Pixel{p[0], p[1], p[2], 0.0f}; }

inline void storePixel(float* p, Pixel v) {
    p[0] = v[0];
    p[1] = v[1];
    p[2] = v[2];
}

// One sweep over n pixels starting at `first`, `step` floats apart (+3
// forward, -3 backward), all three channels at once. Only samples inside the
// line are touched, so lines shorter than three pixels get the start steps
// that fit.
void sweep(float* first, std::ptrdiff_t step, std::ptrdiff_t n, const RecursionWeights& w) {
    if (n < 2) return;
    const float B = w.B, b1 = w.b1, b2 = w.b2, b3 = w.b3;

    Pixel p2 = loadPixel(first);
    Pixel p1 = (B * loadPixel(first + step) + b1 * p2) * w.N1;
    storePixel(first + step, p1);
    if (n < 3) return;
    float* p = first + 2 * step;
    Pixel y = (B * loadPixel(p) + b1 * p1 + b2 * p2) * w.N2;
    storePixel(p, y);
    for (std::ptrdiff_t k = 3; k < n; ++k) {
        const Pixel p3 = p2;
        p2 = p1;
        p1 = y;
        p += step;
        y = B * loadPixel(p) + b1 * p1 + b2 * p2 + b3 * p3;
        storePixel(p, y);
    }
}

void blurRow(float* row, std::ptrdiff_t n, const RecursionWeights& w) {
    if (n < 1) return;
    sweep(row, 3, n, w);
    sweep(row + 3 * (n - 1), -3, n, w);
}

}  // namespace

void tiltShiftBlurRows(float* image, std::int32_t width, std::int32_t height, float sigmaMax) {
    if (sigmaMax == 0.0f) return;
    const float band = tiltShiftBandHeight();
    if (height < 1) return;
    if (pipelineFlags.abortRequested) return;
    if (width < 1) return;

    const std::ptrdiff_t rowFloats = static_cast<std::ptrdiff_t>(width) * 3;
    // Rows are independent. Once one range sees the abort, the others stop
    // at their next row instead of testing the flag anew.
    std::atomic<bool> aborted{false};
    engine::parallelFor(static_cast<std::size_t>(height), 4, [&](std::size_t begin, std::size_t end) {
        for (std::size_t y = begin; y < end; ++y) {
            const float sigma = tiltShiftRowSigma(static_cast<std::int32_t>(y), height, band, sigmaMax);
            if (!(sigma > minBlurSigma)) continue;
            if (aborted.load(std::memory_order_relaxed)) return;
            blurRow(image + static_cast<std::ptrdiff_t>(y) * rowFloats, width, recursionWeightsFor(sigma));
            if (pipelineFlags.abortRequested) {
                aborted.store(true, std::memory_order_relaxed);
                return;
            }
        }
    });
}
