#include <algorithm>
#include <cstddef>

#include "engine/thread_pool.h"
#include "engine/tilt_shift_blur.h"
#include "engine/tilt_shift_blur_recursion.h"

namespace {

// Four neighbouring floats of a row: four independent column signals, each
// lane doing exactly the operations of the plain loop.
using Lanes = Float4;

// Applies `step` to the floats [begin, end) of one row: four at a time, the
// rest one by one. `step` gets the row's own value and its three neighbours
// (whichever of them it uses) and is written once for floats and lanes.
template <class Step>
inline void updateRow(float* out, const float* n1, const float* n2, const float* n3, std::size_t begin,
                      std::size_t end, Step step) {
    std::size_t i = begin;
    for (; i + 4 <= end; i += 4) {
        storeFloat4(out + i, step(loadFloat4(out + i), loadFloat4(n1 + i), loadFloat4(n2 + i), loadFloat4(n3 + i)));
    }
    for (; i < end; ++i) out[i] = step(out[i], n1[i], n2[i], n3[i]);
}

// One column step of the recursion: row `y` from the rows `dir`, 2 `dir` and
// 3 `dir` away, with the weights of row y's own sigma.
inline void recursionStep(float* image, std::ptrdiff_t rowFloats, std::ptrdiff_t y, std::ptrdiff_t dir,
                          const RecursionWeights& w, std::size_t begin, std::size_t end) {
    float* out = image + y * rowFloats;
    const float B = w.B, b1 = w.b1, b2 = w.b2, b3 = w.b3;
    updateRow(out, out + dir * rowFloats, out + 2 * dir * rowFloats, out + 3 * dir * rowFloats, begin, end,
              [=](auto x, auto a, auto b, auto c) { return B * x + b1 * a + b2 * b + b3 * c; });
}

// The two normalised start steps of a sweep that begins at row `first`:
// rows first + dir and first + 2 dir, as far as the frame reaches.
inline void startSteps(float* image, std::ptrdiff_t rowFloats, std::ptrdiff_t height, std::ptrdiff_t first,
                       std::ptrdiff_t dir, const RecursionWeights& w, std::size_t begin, std::size_t end) {
    const float B = w.B, b1 = w.b1, b2 = w.b2, N1 = w.N1, N2 = w.N2;
    float* edge = image + first * rowFloats;
    if (height >= 2) {
        float* out = edge + dir * rowFloats;
        updateRow(out, edge, edge, edge, begin, end,
                  [=](auto x, auto a, auto, auto) { return (B * x + b1 * a) * N1; });
    }
    if (height >= 3) {
        float* out = edge + 2 * dir * rowFloats;
        updateRow(out, edge + dir * rowFloats, edge, edge, begin, end,
                  [=](auto x, auto a, auto b, auto) { return (B * x + b1 * a + b2 * b) * N2; });
    }
}

// Both sweeps over the column strip [begin, end) of the frame; false when
// they gave up at an abort.
bool blurStrip(float* image, const TiltShiftBlurPass& pass, const RecursionWeights& edge, std::size_t begin,
               std::size_t end) {
    const std::ptrdiff_t h = pass.height;
    const std::ptrdiff_t rowFloats = static_cast<std::ptrdiff_t>(pass.width) * 3;
    RecursionWeights w;
    const auto filtered = [&](std::ptrdiff_t y) {
        const float sigma = tiltShiftRowSigma(static_cast<std::int32_t>(y), pass.height, pass.band, pass.sigmaMax);
        if (!(sigma > minBlurSigma)) return false;
        w = recursionWeightsFor(sigma);
        return true;
    };

    startSteps(image, rowFloats, h, 0, 1, edge, begin, end);
    if (abortSet(pass.abort)) return false;
    for (std::ptrdiff_t y = 3; y < h; ++y)
        if (filtered(y)) recursionStep(image, rowFloats, y, -1, w, begin, end);
    if (h >= 4 && abortSet(pass.abort)) return false;

    startSteps(image, rowFloats, h, h - 1, -1, edge, begin, end);
    for (std::ptrdiff_t y = h - 4; y >= 0; --y)
        if (filtered(y)) recursionStep(image, rowFloats, y, 1, w, begin, end);
    return true;
}

}  // namespace

void tiltShiftBlurColumns(float* image, const TiltShiftBlurPass& pass) {
    if (pass.sigmaMax == 0.0f) return;
    const RecursionWeights edge = recursionWeightsFor(pass.sigmaMax);
    if (pass.width < 1 || pass.height < 2) return;  // nothing inside the frame to update

    // Every float of a row is a column signal of its own, so strips of
    // columns run apart, each down and back up the whole frame while its
    // rows are still in the cache. A strip makes the abort tests of the
    // whole pass at the same points of its own walk. Captured by one
    // reference, so that handing the pass to the pool allocates nothing.
    const std::size_t floats = static_cast<std::size_t>(pass.width) * 3;
    const std::size_t wanted = floats / (2 * engine::concurrency());
    const std::size_t strip = std::clamp<std::size_t>((wanted + 15) / 16 * 16, 16, 256);
    const std::size_t strips = (floats + strip - 1) / strip;
    const struct {
        float* image;
        const TiltShiftBlurPass& pass;
        const RecursionWeights& edge;
        std::size_t floats, strip;
    } work{image, pass, edge, floats, strip};
    engine::parallelFor(strips, 1, [&work](std::size_t first, std::size_t last) {
        for (std::size_t s = first; s < last; ++s) {
            const std::size_t begin = s * work.strip;
            if (!blurStrip(work.image, work.pass, work.edge, begin, std::min(work.floats, begin + work.strip))) return;
        }
    });
}
