#include "engine/bilateral_filter.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/permutohedral_lattice.h"

namespace {

bool filteredAxis(std::int32_t size, float sigma) {
    const auto limit = static_cast<float>(std::int64_t{10} * size);
    return size != 1 && !std::isinf(sigma) && sigma <= limit;
}

// Kernel taps along an axis: 6 sigmas plus the centre, made odd.
std::int64_t taps(bool filtered, float sigma) {
    if (!filtered) return 1;
    const float span = sigma * 6.0f + 1.0f;
    if (!(span < 1e15f)) return std::int64_t{1} << 50;  // far beyond any threshold below
    return static_cast<std::int64_t>(span) | 1;
}

}  // namespace

BilateralAxes bilateralAxes(const ImageWindow& im, std::int32_t refChannels, float sx, float sy, float st) {
    BilateralAxes axes{filteredAxis(im.width, sx), filteredAxis(im.height, sy), filteredAxis(im.frames, st), refChannels};
    axes.d += axes.x + axes.y + axes.t;
    return axes;
}

std::int32_t automaticBilateralMethod(const BilateralAxes& axes, float sx, float sy, float st) {
    const std::int64_t size = taps(axes.x, sx) * taps(axes.y, sy) * taps(axes.t, st);
    if (size < 16) return 1;
    if (axes.d < 5) return 2;
    if (axes.d <= 10) return 4;
    return 5;
}

void bilateralFilter(ImageWindow im, ImageWindow ref, float sx, float sy, float st, float sc, std::int32_t method) {
    if (im.width <= 0 || im.height <= 0 || im.frames <= 0) return;
    if (ref.width < im.width || ref.height < im.height || ref.frames < im.frames) return;
    if (!(sc > 0.0f)) return;

    // A unit axis has nothing to filter across.
    if (im.frames == 1) st = 0.0f;
    if (im.height == 1) sy = 0.0f;
    if (im.width == 1) sx = 0.0f;

    // A sigma of 0 keeps the axis out: filter its slices one by one.
    if (im.width >= 2 && sx == 0.0f) {
        for (std::int32_t i = 0; i < im.width; ++i)
            bilateralFilter(subWindow(im, i, 0, 0, 1, im.height, im.frames), subWindow(ref, i, 0, 0, 1, im.height, im.frames),
                            0.0f, sy, st, sc, method);
        return;
    }
    if (im.height >= 2 && sy == 0.0f) {
        for (std::int32_t i = 0; i < im.height; ++i)
            bilateralFilter(subWindow(im, 0, i, 0, im.width, 1, im.frames), subWindow(ref, 0, i, 0, im.width, 1, im.frames),
                            sx, 0.0f, st, sc, method);
        return;
    }
    if (im.frames >= 2 && st == 0.0f) {
        for (std::int32_t i = 0; i < im.frames; ++i)
            bilateralFilter(subWindow(im, 0, 0, i, im.width, im.height, 1), subWindow(ref, 0, 0, i, im.width, im.height, 1),
                            sx, sy, 0.0f, sc, method);
        return;
    }

    const BilateralAxes axes = bilateralAxes(im, ref.channels, sx, sy, st);
    if (method == 0) method = automaticBilateralMethod(axes, sx, sy, st);

    FloatImage positions(im.width, im.height, im.frames, axes.d);
    FloatImage values(im.width, im.height, im.frames, im.channels + 1);
    const float invColour = 1.0f / sc, invX = 1.0f / sx, invY = 1.0f / sy, invT = 1.0f / st;
    forEachPixel(im, [&](std::int32_t x, std::int32_t y, std::int32_t t) {
        const float* source = pixelAt(im, x, y, t);
        float* value = pixelAt(values, x, y, t);
        for (std::int32_t c = 0; c < im.channels; ++c) value[c] = source[c];
        value[im.channels] = 1.0f;
        const float* colour = pixelAt(ref, x, y, t);
        float* position = pixelAt(positions, x, y, t);
        std::int32_t k = 0;
        for (; k < ref.channels; ++k) position[k] = colour[k] * invColour;
        if (axes.x) position[k++] = static_cast<float>(x) * invX;
        if (axes.y) position[k++] = static_cast<float>(y) * invY;
        if (axes.t) position[k++] = static_cast<float>(t) * invT;
    });

    const FloatImage filtered = latticeFilter(positions, positions, values, std::vector<float>(static_cast<std::size_t>(axes.d), 1.0f), method);
    if (!filtered.data) return;  // not implemented for this method, or positions it cannot hold
    values = filtered;

    // Divide by the filtered weight, the last channel.
    forEachPixel(im, [&](std::int32_t x, std::int32_t y, std::int32_t t) {
        const float* result = pixelAt(values, x, y, t);
        float* target = pixelAt(im, x, y, t);
        const float inverseWeight = 1.0f / result[im.channels];
        for (std::int32_t c = 0; c < im.channels; ++c) target[c] = result[c] * inverseWeight;
    });
}
