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

struct Reciprocals {
    float colour, x, y, t;
};

// The positions (ref's colour, then the filtered coordinates, all scaled) and
// the values (im's colour and a weight of 1) of every pixel, t, y, x in order.
// C and R fix im's and ref's channel counts (0: as the windows say).
template <std::int32_t C, std::int32_t R>
void fillPoints(const ImageWindow& im, const ImageWindow& ref, const BilateralAxes& axes, const Reciprocals& inverse,
                FloatImage& positions, FloatImage& values) {
    const std::int32_t channels = C > 0 ? C : im.channels;
    const std::int32_t refChannels = R > 0 ? R : ref.channels;
    float* position = positions.data;
    float* value = values.data;
    for (std::int32_t t = 0; t < im.frames; ++t)
        for (std::int32_t y = 0; y < im.height; ++y) {
            const float* source = pixelAt(im, 0, y, t);
            const float* colour = pixelAt(ref, 0, y, t);
            const float yPosition = static_cast<float>(y) * inverse.y, tPosition = static_cast<float>(t) * inverse.t;
            for (std::int32_t x = 0; x < im.width; ++x) {
                for (std::int32_t c = 0; c < channels; ++c) value[c] = source[c];
                value[channels] = 1.0f;
                value += channels + 1;
                source += channels;
                for (std::int32_t c = 0; c < refChannels; ++c) position[c] = colour[c] * inverse.colour;
                position += refChannels;
                colour += refChannels;
                if (axes.x) *position++ = static_cast<float>(x) * inverse.x;
                if (axes.y) *position++ = yPosition;
                if (axes.t) *position++ = tPosition;
            }
        }
}

// Each channel of im's pixel becomes the filtered one times 1 / weight, the
// reciprocal taken once per pixel.
template <std::int32_t C>
void divideByWeight(const FloatImage& filtered, const ImageWindow& im) {
    const std::int32_t channels = C > 0 ? C : im.channels;
    const float* result = filtered.data;
    for (std::int32_t t = 0; t < im.frames; ++t)
        for (std::int32_t y = 0; y < im.height; ++y) {
            float* target = pixelAt(im, 0, y, t);
            for (std::int32_t x = 0; x < im.width; ++x) {
                const float inverseWeight = 1.0f / result[channels];
                for (std::int32_t c = 0; c < channels; ++c) target[c] = result[c] * inverseWeight;
                result += channels + 1;
                target += channels;
            }
        }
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

    // Every sample of both images is written below.
    FloatImage positions(im.width, im.height, im.frames, axes.d, FloatImage::Unfilled{});
    FloatImage values(im.width, im.height, im.frames, im.channels + 1, FloatImage::Unfilled{});
    const Reciprocals inverse{1.0f / sc, 1.0f / sx, 1.0f / sy, 1.0f / st};
    if (im.channels == 3 && ref.channels == 3)
        fillPoints<3, 3>(im, ref, axes, inverse, positions, values);
    else
        fillPoints<0, 0>(im, ref, axes, inverse, positions, values);

    const FloatImage filtered = latticeFilter(positions, positions, values, std::vector<float>(static_cast<std::size_t>(axes.d), 1.0f), method);
    if (!filtered.data) return;  // not implemented for this method, or positions it cannot hold
    values = filtered;

    // Divide by the filtered weight, the last channel.
    if (im.channels == 3)
        divideByWeight<3>(values, im);
    else
        divideByWeight<0>(values, im);
}
