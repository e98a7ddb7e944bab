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
// Lattice coordinates are held in 16 bits. A position whose elevated
// coordinates are not all within elevatedLimit(d) would carry its simplex, or
// the blur's neighbours of it, out of that range: it is embedded as the
// origin instead, so that every step stays defined, and outOfRange is set;
// the caller then discards the result. Calling order: at most pointCount
// splat calls, one blur, replayCount = 0, then one slice per splatted point
// in splatting order; or, after the blur, sliceAt anywhere.
class PermutohedralLattice {
public:
    static constexpr std::int32_t kMaxDimensions = 126;  // d + 1 ranks must fit in 8 signed bits

    // Every coordinate of a simplex lies within d of the elevated position on
    // each axis, and a blur neighbour within d of a vertex.
    static constexpr float elevatedLimit(std::int32_t d) { return static_cast<float>(32767 - 2 * d); }

    std::int32_t d;   // position dimensions, 1 ... kMaxDimensions
    std::int32_t vd;  // value channels
    std::uint32_t pointCount;
    LatticeArena* arena;                // where the arrays come from (null: the allocator)
    LatticeArray<float> elevated;       // d + 1: the embedded position being handled
    LatticeArray<float> scaleFactor;    // d
    LatticeArray<float> barycentric;    // d + 2: the vertex weights (the last is a working element)
    LatticeArray<std::int16_t> canonical;  // (d + 1) x (d + 1), the canonical simplex row by row
    LatticeArray<std::int16_t> key;        // d + 1: the key of the vertex being looked up
    LatticeArray<ReplayEntry> replay;      // pointCount x (d + 1)
    std::int32_t replayCount;              // records written while splatting; next to read while slicing
    LatticeArray<std::int8_t> rank;        // d + 1
    LatticeArray<std::int16_t> greedy;     // d + 1: the remainder-0 vertex of the current simplex
    bool outOfRange;                       // a position embedded so far lay beyond the limit
    LatticeHashTable hashTable;

private:
    // The noise filter's own sizes, d = 5 and vd = 4, four points at a time.
    void embedFive(const float* position);
    void splatFive(const float* positions, const float* values, std::int32_t count);
    void blurFive();

public:
    // Takes every array from `arena` when one is given (which must then
    // outlive the lattice), otherwise from the allocator.
    PermutohedralLattice(std::int32_t d, std::int32_t vd, std::uint32_t pointCount, LatticeArena* arena = nullptr);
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
// standard deviations, d outside 1 ... 126), and scaled positions whose
// lattice coordinates would leave 16 bits (see PermutohedralLattice) give
// the empty image and no filtering. The result has the width, height and
// frames of slicePositions, the channels of splatValues, and is not
// normalised. Along a row, pixels are `channels` floats apart in all three
// windows. The lattice's storage comes from the calling thread's arena.
FloatImage latticeFilter(ImageWindow slicePositions, ImageWindow splatPositions, ImageWindow splatValues,
                         std::vector<float> stdDevs, std::int32_t method);
