#include <atomic>
#include <cstddef>

#include "engine/thread_pool.h"
#include "engine/tilt_shift_blur.h"
#include "engine/tilt_shift_blur_recursion.h"

namespace {

// The three channels of one pixel side by side in three lanes of four; the
// spare lane carries a neighbouring float along and is never stored. Every
// lane sees exactly the operations of the plain per-channel loop.
using Pixel = Float4;

// Forward sweeps keep a pixel in lanes 0-2 and may read the next pixel's
// first float into lane 3; backward sweeps keep it in lanes 1-3 and may read
// the previous pixel's last float into lane 0. So neither reads a float that
// the sweep has just written, and the one pixel at the far end of the sweep,
// where that float lies outside the line, is read without it. A store writes
// the pixel's three floats as one pair and one single float.
struct Forward {
    static constexpr std::ptrdiff_t step = 3;
    static Pixel load(const float* p) { return loadFloat4(p); }
    static Pixel loadLast(const float* p) { return Pixel{p[0], p[1], p[2], 0.0f}; }
    static void store(float* p, Pixel v) {
        storeLowPair(p, v);
        p[2] = v[2];
    }
};

struct Backward {
    static constexpr std::ptrdiff_t step = -3;
    static Pixel load(const float* p) { return loadFloat4(p - 1); }
    static Pixel loadLast(const float* p) { return Pixel{0.0f, p[0], p[1], p[2]}; }
    static void store(float* p, Pixel v) {
        storeHighPair(p + 1, v);
        p[0] = v[1];
    }
};

// Rows filtered side by side: each row's recursion is one long chain of
// dependent steps, so interleaving a few independent rows keeps the
// arithmetic units busy. Each row still gets exactly its own operations.
constexpr int kRowsAtOnce = 4;

// A row's weights, each spread over the four lanes once per row rather than
// once per pixel.
struct PixelWeights {
    Pixel B, b1, b2, b3, N1, N2;
};

inline PixelWeights pixelWeightsFor(float sigma) {
    const RecursionWeights w = recursionWeightsFor(sigma);
    return {spreadFloat4(w.B),  spreadFloat4(w.b1), spreadFloat4(w.b2),
            spreadFloat4(w.b3), spreadFloat4(w.N1), spreadFloat4(w.N2)};
}

// One sweep over the n pixels of K rows, from firsts[r] onwards in the
// direction of D. Only samples inside the line are touched, so lines shorter
// than three pixels get the start steps that fit.
template <class D, int K>
void sweep(float* const* firsts, std::ptrdiff_t n, const PixelWeights* w) {
    if (n < 2) return;
    const auto load = [n](const float* p, std::ptrdiff_t j) { return j < n - 1 ? D::load(p) : D::loadLast(p); };
    Pixel p1[K], p2[K], y[K];
    _Pragma("GCC unroll 8") for (int r = 0; r < K; ++r) {
        float* first = firsts[r];
        p2[r] = load(first, 0);
        p1[r] = (w[r].B * load(first + D::step, 1) + w[r].b1 * p2[r]) * w[r].N1;
        D::store(first + D::step, p1[r]);
    }
    if (n < 3) return;
    _Pragma("GCC unroll 8") for (int r = 0; r < K; ++r) {
        float* p = firsts[r] + 2 * D::step;
        y[r] = (w[r].B * load(p, 2) + w[r].b1 * p1[r] + w[r].b2 * p2[r]) * w[r].N2;
        D::store(p, y[r]);
    }
    const auto step = [&](std::ptrdiff_t j, auto loadPixel) {
        _Pragma("GCC unroll 8") for (int r = 0; r < K; ++r) {
            const Pixel p3 = p2[r];
            p2[r] = p1[r];
            p1[r] = y[r];
            float* p = firsts[r] + j * D::step;
            y[r] = w[r].B * loadPixel(p) + w[r].b1 * p1[r] + w[r].b2 * p2[r] + w[r].b3 * p3;
            D::store(p, y[r]);
        }
    };
    for (std::ptrdiff_t j = 3; j < n - 1; ++j) step(j, D::load);
    if (n > 3) step(n - 1, D::loadLast);
}

template <int K>
void blurRows(float* const* rows, std::ptrdiff_t n, const PixelWeights* w) {
    float* lasts[K];
    for (int r = 0; r < K; ++r) lasts[r] = rows[r] + 3 * (n - 1);
    sweep<Forward, K>(rows, n, w);
    sweep<Backward, K>(lasts, n, w);
}

void blurRowGroup(float* const* rows, int count, std::ptrdiff_t n, const PixelWeights* w) {
    switch (count) {
        case 1: return blurRows<1>(rows, n, w);
        case 2: return blurRows<2>(rows, n, w);
        case 3: return blurRows<3>(rows, n, w);
        default: return blurRows<kRowsAtOnce>(rows, n, w);
    }
}

// The rows [begin, end) of one range: groups of rows filtered side by side.
// Rows are independent. A group ends at one moment, so it makes one abort
// test for all of its rows; once a range sees the abort, the others stop at
// their next row without testing anew.
void blurRowRange(float* image, const TiltShiftBlurPass& pass, std::atomic<bool>& aborted, std::size_t begin,
                  std::size_t end) {
    const std::ptrdiff_t rowFloats = static_cast<std::ptrdiff_t>(pass.width) * 3;
    float* rows[kRowsAtOnce];
    PixelWeights weights[kRowsAtOnce];
    int count = 0;
    const auto filterGroup = [&] {
        blurRowGroup(rows, count, pass.width, weights);
        count = 0;
        if (!abortSet(pass.abort)) return true;
        aborted.store(true, std::memory_order_relaxed);
        return false;
    };
    for (std::size_t y = begin; y < end; ++y) {
        const float sigma = tiltShiftRowSigma(static_cast<std::int32_t>(y), pass.height, pass.band, pass.sigmaMax);
        if (!(sigma > minBlurSigma)) continue;
        if (aborted.load(std::memory_order_relaxed)) return;
        rows[count] = image + static_cast<std::ptrdiff_t>(y) * rowFloats;
        weights[count] = pixelWeightsFor(sigma);
        if (++count == kRowsAtOnce && !filterGroup()) return;
    }
    if (count > 0) filterGroup();
}

}  // namespace

void tiltShiftBlurRows(float* image, const TiltShiftBlurPass& pass) {
    if (pass.sigmaMax == 0.0f) return;
    if (pass.height < 1) return;
    if (abortSet(pass.abort)) return;
    if (pass.width < 1) return;

    // Captured by one reference, so that handing the pass to the pool
    // allocates nothing per frame.
    struct {
        float* image;
        const TiltShiftBlurPass& pass;
        std::atomic<bool> aborted{false};
    } work{image, pass};
    engine::parallelFor(static_cast<std::size_t>(pass.height), 2 * kRowsAtOnce, [&work](std::size_t begin, std::size_t end) {
        blurRowRange(work.image, work.pass, work.aborted, begin, end);
    });
}
