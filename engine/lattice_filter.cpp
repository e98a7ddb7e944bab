#include "engine/permutohedral_lattice.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <new>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "engine/simd_lanes.h"

namespace {

// A tile's lattice takes a few megabytes and gives them back at its end.
// By default glibc hands such blocks back to the system (unmapping them or
// trimming the heap), and every page then faults in afresh for the next tile,
// hundreds per tile, serialised in the kernel across threads. Raising both
// thresholds once keeps the blocks in the allocator for the next tile.
void keepTileMemoryInTheAllocator() {
#if defined(__GLIBC__)
    static const bool tuned = [] {
        mallopt(M_MMAP_THRESHOLD, 8 << 20);
        mallopt(M_TRIM_THRESHOLD, 64 << 20);
        return true;
    }();
    static_cast<void>(tuned);
#endif
}

bool sameSize(const ImageWindow& a, const ImageWindow& b) {
    return a.width == b.width && a.height == b.height && a.frames == b.frames;
}

bool nonNegative(const ImageWindow& w) { return w.width >= 0 && w.height >= 0 && w.frames >= 0 && w.channels >= 0; }

// Arguments the filter can work with safely; anything else gets the empty image.
bool fitTogether(const ImageWindow& slicePositions, const ImageWindow& splatPositions, const ImageWindow& splatValues,
                 std::size_t stdDevCount) {
    const std::int32_t d = splatPositions.channels;
    return nonNegative(slicePositions) && nonNegative(splatPositions) && nonNegative(splatValues) && d >= 1 &&
           d + 1 <= std::numeric_limits<std::int8_t>::max() && sameSize(splatPositions, splatValues) &&
           stdDevCount >= static_cast<std::size_t>(d);
}

// The largest magnitude a scaled position may have for its lattice
// coordinates, and those of the blur's neighbours, to stay within 16 bits. An
// elevated coordinate is at most d x the largest position times the largest
// scale factor; the remainder-0 point, the correction, the simplex's vertices
// and the neighbours each move it by at most d + 1 more. As a float no larger
// than the exact bound.
float positionLimit(std::int32_t d) {
    const double largestScale = (1.0 / std::sqrt(2.0)) * (d + 1) * std::sqrt(2.0 / 3.0) * 1.0001;
    const double limit = (std::numeric_limits<std::int16_t>::max() - 4.0 * (d + 1)) / (d * largestScale);
    float bound = static_cast<float>(limit);
    if (static_cast<double>(bound) > limit) bound = std::nextafter(bound, 0.0f);
    return bound;
}

// True when every one of the `count` floats lies within the limit; a NaN
// does not. Four at a time, as the comparisons do not depend on each other.
bool withinLimit(const float* p, std::size_t count, float limit) {
    const Int4 magnitude = {0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff};
    const Float4 bound = Float4{} + limit;
    Int4 fit = Int4{} - 1;
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4)
        fit &= reinterpret_cast<Float4>(reinterpret_cast<Int4>(loadFloat4(p + i)) & magnitude) <= bound;
    bool all = (fit[0] & fit[1] & fit[2] & fit[3]) != 0;
    for (; i < count; ++i) all &= std::fabs(p[i]) <= limit;
    return all;
}

// True when every scaled position of `w` lies within the limit.
bool positionsFit(const ImageWindow& w, std::int32_t channels, const std::vector<float>& inverse, float limit) {
    bool fit = true;
    forEachPixel(w, [&](std::int32_t x, std::int32_t y, std::int32_t t) {
        const float* p = pixelAt(w, x, y, t);
        for (std::int32_t k = 0; k < channels; ++k) fit &= std::fabs(p[k] * inverse[k]) <= limit;
    });
    return fit;
}

}  // namespace

FloatImage latticeFilter(ImageWindow slicePositions, ImageWindow splatPositions, ImageWindow splatValues,
                         std::vector<float> stdDevs, std::int32_t method) {
    std::vector<float> inverse(stdDevs.size());
    for (std::size_t k = 0; k < stdDevs.size(); ++k) inverse[k] = 1.0f / stdDevs[k];
    if (method != 4 || !fitTogether(slicePositions, splatPositions, splatValues, stdDevs.size())) return FloatImage();

    const std::int32_t d = splatPositions.channels;
    const std::int32_t vd = splatValues.channels;
    const bool replaying = slicePositions.data == splatPositions.data && sameSize(slicePositions, splatPositions) &&
                           slicePositions.channels == splatPositions.channels;
    // Slice positions beyond d channels have no place in the lattice and are not read.
    const std::int32_t sliceChannels = std::min(slicePositions.channels, d);
    const std::uint64_t points = static_cast<std::uint64_t>(splatValues.width) *
                                 static_cast<std::uint64_t>(splatValues.height) *
                                 static_cast<std::uint64_t>(splatValues.frames);
    if (points > std::numeric_limits<std::uint32_t>::max()) throw std::bad_array_new_length();
    keepTileMemoryInTheAllocator();
    PermutohedralLattice lattice(d, vd, static_cast<std::uint32_t>(points));
    const float limit = positionLimit(d);
    if (!replaying && !positionsFit(slicePositions, sliceChannels, inverse, limit)) return FloatImage();
    // A row at a time: its positions scaled into one run and checked before
    // any of them is splatted, its values read in place. Scaling by 1 changes
    // no position that passes the check, so unit deviations (the noise
    // filter's) splat the row where it lies.
    const bool unscaled = std::all_of(inverse.begin(), inverse.begin() + d, [](float f) { return f == 1.0f; });
    const std::size_t rowFloats = static_cast<std::size_t>(splatPositions.width) * static_cast<std::size_t>(d);
    std::vector<float> row(unscaled ? 0 : rowFloats);
    for (std::int32_t t = 0; t < splatPositions.frames; ++t)
        for (std::int32_t y = 0; y < splatPositions.height; ++y) {
            const float* p = pixelAt(splatPositions, 0, y, t);
            if (!unscaled) {
                for (std::int32_t x = 0, i = 0; x < splatPositions.width; ++x)
                    for (std::int32_t k = 0; k < d; ++k, ++i) row[i] = p[i] * inverse[k];
                p = row.data();
            }
            if (!withinLimit(p, rowFloats, limit)) return FloatImage();
            lattice.splatPoints(p, pixelAt(splatValues, 0, y, t), splatPositions.width);
        }

    lattice.blur();

    // Replaying overwrites every sample; slicing elsewhere adds into zeros.
    FloatImage output = replaying ? FloatImage(slicePositions.width, slicePositions.height, slicePositions.frames, vd,
                                               FloatImage::Unfilled{})
                                  : FloatImage(slicePositions.width, slicePositions.height, slicePositions.frames, vd);
    if (replaying) {
        lattice.replayCount = 0;
        // The output is packed in the order of the splats.
        lattice.slicePoints(output.data, static_cast<std::size_t>(points));
    } else {
        std::vector<float> position(static_cast<std::size_t>(d), 0.0f);  // missing channels count as 0
        forEachPixel(slicePositions, [&](std::int32_t x, std::int32_t y, std::int32_t t) {
            const float* p = pixelAt(slicePositions, x, y, t);
            for (std::int32_t k = 0; k < sliceChannels; ++k) position[k] = p[k] * inverse[k];
            lattice.sliceAt(position.data(), pixelAt(output, x, y, t));
        });
    }
    return output;
}
