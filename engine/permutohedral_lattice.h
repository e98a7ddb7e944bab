#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/float_image.h"
#include "engine/lattice_hash_table.h"

// One contribution of a splatted point to a lattice point, kept so that
// slicing the same points needs no embedding and no lookup.
struct ReplayEntry {
    std::int32_t offset;  // first value of the lattice point in the table's values
    float weight;         // barycentric weight of the contribution
};

// Gaussian-like filtering of values attached to points in d dimensions, in
// time linear in the number of points: splat each point into the d + 1
// vertices of its enclosing simplex, blur along the d + 1 lattice axes, slice
// back. Serves one filtering on one thread and is never copied.
//
// Lattice coordinates are held in 16 bits: positions must be scaled so that
// they stay within -32768 ... 32767. Calling order: at most pointCount splat
// calls, one blur, replayCount = 0, then one slice per splatted point in
// splatting order; or, after the blur, sliceAt anywhere.
class PermutohedralLattice {
public:
    static constexpr std::int32_t kMaxDimensions = 126;  // d + 1 ranks must fit in 8 signed bits

    std::int32_t d;   // position dimensions, 1 ... kMaxDimensions
    std::int32_t vd;  // value channels
    std::uint32_t pointCount;
    std::unique_ptr<float[]> elevated;     // d + 1: the embedded position being handled
    std::unique_ptr<float[]> scaleFactor;  // d
    std::unique_ptr<float[]> barycentric;  // d + 2: the vertex weights (the last is a working element)
    std::unique_ptr<std::int16_t[]> canonical;  // (d + 1) x (d + 1), the canonical simplex row by row
    std::unique_ptr<std::int16_t[]> key;        // d + 1: the key of the vertex being looked up
    std::unique_ptr<ReplayEntry[]> replay;      // pointCount x (d + 1)
    std::int32_t replayCount;                   // records written while splatting; next to read while slicing
    std::unique_ptr<std::int8_t[]> rank;        // d + 1
    std::unique_ptr<std::int16_t[]> greedy;     // d + 1: the remainder-0 vertex of the current simplex
    LatticeHashTable hashTable;

private:
    // The plain forms, for any d and vd.
    void embedPlain(const float* position);
    void splatPlain(const float* position, const float* value);
    // The noise filter's own sizes, d = 5 and vd = 4, four points at a time.
    void embedFive(const float* position);
    void splatFive(const float* positions, const float* values, std::int32_t count);
    // The blur for a fixed d and vd (0: the lattice's own).
    template <std::int32_t D, std::int32_t VD>
    void blurAs();

public:

    PermutohedralLattice(std::int32_t d, std::int32_t vd, std::uint32_t pointCount);
    PermutohedralLattice(const PermutohedralLattice&) = delete;
    PermutohedralLattice& operator=(const PermutohedralLattice&) = delete;

    // Adds `value` (vd floats) into the vertices of the simplex around
    // `position` (d floats, already divided by the standard deviations).
    void splat(const float* position, const float* value);
    // Splats `count` points whose positions (d floats each) and values (vd
    // floats each) lie one after the other: the same as splat on each in turn.
    void splatPoints(const float* positions, const float* values, std::int32_t count);
    // Blurs the values of all lattice points in place.
    void blur();
    // Overwrites `out` (vd floats) with the filtered value of the next splatted point.
    void slice(float* out);
    // The same for the next `count` points, their values one after the other.
    void slicePoints(float* out, std::size_t count);
    // Adds the filtered value at `position` into `out`; vertices that do not
    // exist yet are created with zero values.
    void sliceAt(const float* position, float* out);

    // Embeds `position` into elevated, greedy, rank and barycentric; then
    // vertexKey(r) fills `key` with the key of vertex r = 0 ... d.
    void embed(const float* position);
    void vertexKey(std::int32_t r);
};

// Filters `splatValues` at `splatPositions` and reads the result at
// `slicePositions`, scaling the position channels by 1 / stdDevs. Method 4
// (the permutohedral lattice) is the one implemented; any other method,
// arguments that do not fit together (sizes, channel counts, too few
// standard deviations, d outside 1 ... 126), and scaled positions that are
// not finite or too large for 16-bit lattice coordinates give the empty
// image and no filtering. The result has the width, height and frames of slicePositions,
// the channels of splatValues, and is not normalised. Along a row, pixels are
// `channels` floats apart in all three windows.
FloatImage latticeFilter(ImageWindow slicePositions, ImageWindow splatPositions, ImageWindow splatValues,
                         std::vector<float> stdDevs, std::int32_t method);
