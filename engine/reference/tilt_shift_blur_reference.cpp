#include "engine/reference/tilt_shift_blur_reference.h"

#include <cstddef>
#include <vector>

#include "engine/tilt_shift_blur.h"
#include "engine/tilt_shift_blur_recursion.h"

namespace reference {
namespace {

// Sample k of a line is s[k * stride].
struct Line {
    float* s;
    std::ptrdiff_t stride;
    float& operator()(std::ptrdiff_t k) const { return s[k * stride]; }
};

// The normalised start steps of a sweep from sample `first` in direction
// `dir`, as far as the line of n samples reaches.
void startSteps(const Line& x, std::ptrdiff_t n, std::ptrdiff_t first, std::ptrdiff_t dir, const RecursionWeights& w) {
    if (n >= 2) x(first + dir) = (w.B * x(first + dir) + w.b1 * x(first)) * w.N1;
    if (n >= 3) x(first + 2 * dir) = (w.B * x(first + 2 * dir) + w.b1 * x(first + dir) + w.b2 * x(first)) * w.N2;
}

// Step k of a sweep from the three samples before it in direction `dir`.
void recursionStep(const Line& x, std::ptrdiff_t k, std::ptrdiff_t dir, const RecursionWeights& w) {
    x(k) = w.B * x(k) + w.b1 * x(k - dir) + w.b2 * x(k - 2 * dir) + w.b3 * x(k - 3 * dir);
}

}  // namespace

void tiltShiftBlurRows(float* image, std::int32_t width, std::int32_t height, float sigmaMax, float band) {
    if (sigmaMax == 0.0f) return;
    const std::ptrdiff_t n = width;
    for (std::int32_t y = 0; y < height; ++y) {
        const float sigma = tiltShiftRowSigma(y, height, band, sigmaMax);
        if (!(sigma > minBlurSigma)) continue;
        const RecursionWeights w = recursionWeightsFor(sigma);
        for (std::ptrdiff_t c = 0; c < 3; ++c) {
            const Line x{image + static_cast<std::ptrdiff_t>(y) * n * 3 + c, 3};
            startSteps(x, n, 0, 1, w);
            for (std::ptrdiff_t k = 3; k < n; ++k) recursionStep(x, k, 1, w);
            startSteps(x, n, n - 1, -1, w);
            for (std::ptrdiff_t k = n - 4; k >= 0; --k) recursionStep(x, k, -1, w);
        }
    }
}

void tiltShiftBlurColumns(float* image, std::int32_t width, std::int32_t height, float sigmaMax, float band) {
    if (sigmaMax == 0.0f) return;
    const std::ptrdiff_t n = height, rowFloats = static_cast<std::ptrdiff_t>(width) * 3;
    const RecursionWeights edge = recursionWeightsFor(sigmaMax);
    std::vector<RecursionWeights> rowWeights(static_cast<std::size_t>(height));
    std::vector<bool> filtered(static_cast<std::size_t>(height));
    for (std::int32_t y = 0; y < height; ++y) {
        const float sigma = tiltShiftRowSigma(y, height, band, sigmaMax);
        filtered[y] = sigma > minBlurSigma;
        if (filtered[y]) rowWeights[y] = recursionWeightsFor(sigma);
    }
    for (std::ptrdiff_t i = 0; i < rowFloats; ++i) {
        const Line x{image + i, rowFloats};
        // The start rows take the weights of sigmaMax whatever their own sigma.
        startSteps(x, n, 0, 1, edge);
        for (std::ptrdiff_t k = 3; k < n; ++k)
            if (filtered[k]) recursionStep(x, k, 1, rowWeights[k]);
        startSteps(x, n, n - 1, -1, edge);
        for (std::ptrdiff_t k = n - 4; k >= 0; --k)
            if (filtered[k]) recursionStep(x, k, -1, rowWeights[k]);
    }
}

}  // namespace reference
