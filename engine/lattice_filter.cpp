#include "engine/permutohedral_lattice.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <new>
#include <vector>

#include "engine/lattice_arena.h"

namespace {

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
    // Declared before the lattice, so that the lattice is gone when the scope
    // gives its memory back.
    LatticeArena& arena = LatticeArena::ofThisThread();
    const LatticeArena::Scope scope(arena);
    PermutohedralLattice lattice(d, vd, static_cast<std::uint32_t>(points), &arena);
    // A row at a time: its positions scaled into one run, its values read in
    // place. Unit deviations (the noise filter's) splat the row where it lies,
    // as scaling by 1 changes no position. A row that leaves the lattice's
    // range ends the filtering.
    const bool unscaled = std::all_of(inverse.begin(), inverse.begin() + d, [](float f) { return f == 1.0f; });
    const std::size_t rowFloats = static_cast<std::size_t>(splatPositions.width) * static_cast<std::size_t>(d);
    const auto row = allocateLatticeArray<float>(unscaled ? 0 : rowFloats, false, &arena);
    for (std::int32_t t = 0; t < splatPositions.frames; ++t)
        for (std::int32_t y = 0; y < splatPositions.height; ++y) {
            const float* p = pixelAt(splatPositions, 0, y, t);
            if (!unscaled) {
                for (std::int32_t x = 0, i = 0; x < splatPositions.width; ++x)
                    for (std::int32_t k = 0; k < d; ++k, ++i) row[i] = p[i] * inverse[k];
                p = row.get();
            }
            lattice.splatPoints(p, pixelAt(splatValues, 0, y, t), splatPositions.width);
            if (lattice.outOfRange) return FloatImage();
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
        const auto position = allocateLatticeArray<float>(static_cast<std::size_t>(d), true, &arena);  // missing channels count as 0
        forEachPixel(slicePositions, [&](std::int32_t x, std::int32_t y, std::int32_t t) {
            const float* p = pixelAt(slicePositions, x, y, t);
            for (std::int32_t k = 0; k < sliceChannels; ++k) position[k] = p[k] * inverse[k];
            lattice.sliceAt(position.get(), pixelAt(output, x, y, t));
        });
        if (lattice.outOfRange) return FloatImage();
    }
    return output;
}
