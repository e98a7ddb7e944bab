/*
 * Sets up a lattice's working arrays and carries out splatting, slicing and single-position reads,
 * picking four-point lanes or the plain loops by size. Splatting embeds each point, adds its
 * weighted value into the hash table and appends one offset and weight per vertex to replay.
 * Slicing reads those records back from replayCount onwards, so replayCount must return to zero
 * between the two and the points must come in the same order. Embedding leaves its result in
 * elevated, greedy, rank and barycentric, which vertexKey and sliceAt then depend on.
 */
#include "engine/permutohedral_lattice.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "engine/lattice_four_point_embedding.h"
#include "engine/lattice_plain_loops.h"
#include "engine/simd_lanes.h"

namespace {

// The single-precision value nearest to sqrt(2/3).
constexpr float kSqrtTwoThirds = 0.8164966f;

}  // namespace

// The sizes come from the parameters and are multiplied as size_t, so the pointCount x (d + 1)
// product of the replay array is not formed in 32 bits.
PermutohedralLattice::PermutohedralLattice(std::int32_t d_, std::int32_t vd_, std::uint32_t pointCount_,
                                           LatticeArena* arena_)
    : d(d_),
      vd(vd_),
      pointCount(pointCount_),
      arena(arena_),
      elevated(allocateLatticeArray<float>(static_cast<std::size_t>(d_) + 1, true, arena_)),
      scaleFactor(allocateLatticeArray<float>(static_cast<std::size_t>(d_), true, arena_)),
      barycentric(allocateLatticeArray<float>(static_cast<std::size_t>(d_) + 2, true, arena_)),
      canonical(allocateLatticeArray<std::int16_t>((static_cast<std::size_t>(d_) + 1) * (static_cast<std::size_t>(d_) + 1),
                                                   true, arena_)),
      key(allocateLatticeArray<std::int16_t>(static_cast<std::size_t>(d_) + 1, true, arena_)),
      replay(allocateLatticeArray<ReplayEntry>(static_cast<std::size_t>(pointCount_) * (static_cast<std::size_t>(d_) + 1),
                                               false, arena_)),
      replayCount(0),
      rank(allocateLatticeArray<std::int8_t>(static_cast<std::size_t>(d_) + 1, true, arena_)),
      greedy(allocateLatticeArray<std::int16_t>(static_cast<std::size_t>(d_) + 1, true, arena_)),
      outOfRange(false),
      hashTable(d_, vd_, arena_) {
    // Row r holds r in its first d + 1 - r columns and r - (d + 1) in the rest, so each row sums
    // to zero. For d = 2, row 1 is 1, 1, -2.
    for (std::int32_t r = 0; r <= d; ++r)
        for (std::int32_t i = 0; i <= d; ++i)
            canonical[r * (d + 1) + i] = static_cast<std::int16_t>(i <= d - r ? r : r - (d + 1));
    const float inverseScale = static_cast<float>(d + 1) * kSqrtTwoThirds;
    // For d = 5 the common factor is 6 x 0.8164966 = 4.898979, and element 0 becomes 4.898979 /
    // sqrt(1 x 2), about 3.4641.
    for (std::int32_t i = 0; i < d; ++i)
        scaleFactor[i] = (1.0f / std::sqrt(static_cast<float>(i + 1) * static_cast<float>(i + 2))) * inverseScale;
}

// The noise filter's own sizes, d = 5 and vd = 4, run four points at a time
// in SIMD lanes; every other size runs the plain loops. Both compute every
// float with the same operations in the same order, so the results do not
// depend on the path.
void PermutohedralLattice::embed(const float* position) {
    // Only d matters here, since embedding touches no values. With d = 5 and another vd, embedding
    // still runs in lanes while splatting and slicing take the plain loops.
    if (d == FourPointSimplices::d)
        embedFive(position);
    else
        plainEmbed(*this, position);
}

void PermutohedralLattice::splat(const float* position, const float* value) { splatPoints(position, value, 1); }

void PermutohedralLattice::splatPoints(const float* positions, const float* values, std::int32_t count) {
    if (d == FourPointSimplices::d && vd == 4) {
        splatFive(positions, values, count);
        return;
    }
    for (std::int32_t n = 0; n < count; ++n)
        plainSplat(*this, positions + static_cast<std::size_t>(n) * static_cast<std::size_t>(d),
                   values + static_cast<std::size_t>(n) * static_cast<std::size_t>(vd));
}

namespace {

// Lane `lane` of the simplices into the lattice's working arrays.
void storeLane(const FourPointSimplices& s, std::int32_t lane, float* elevated, std::int16_t* greedy, std::int8_t* rank,
               float* barycentric) {
    // The lanes are 32 bits wide and the lattice's arrays narrower. Ranks run from 0 to d and so
    // fit in 8 bits.
    constexpr std::int32_t d = FourPointSimplices::d;
    for (std::int32_t i = 0; i <= d; ++i) {
        elevated[i] = s.elevated[i][lane];
        greedy[i] = static_cast<std::int16_t>(s.greedy[i][lane]);
        rank[i] = static_cast<std::int8_t>(s.rank[i][lane]);
    }
    // One element more than the other arrays: barycentric has d + 2, the last being the working
    // element.
    for (std::int32_t i = 0; i <= d + 1; ++i) barycentric[i] = s.barycentric[i][lane];
}

}  // namespace

void PermutohedralLattice::embedFive(const float* position) {
    // All four lanes get the same position and only lane 0 is read back, so a single point goes
    // through the same arithmetic as a block.
    const float* const points[4] = {position, position, position, position};
    FourPointSimplices s;
    embedFourPoints(points, scaleFactor.get(), s);
    // The flag accumulates: a later position within range does not clear it.
    outOfRange |= s.inRange[0] == 0;
    storeLane(s, 0, elevated.get(), greedy.get(), rank.get(), barycentric.get());
}

// Needs a preceding embed. Each coordinate adds the entry of canonical row r picked by its rank:
// with d = 2 and r = 1, a coordinate with greedy 3 and rank 2 becomes 3 - 2 = 1. Only the first d
// elements are written; key[d] keeps its old content.
void PermutohedralLattice::vertexKey(std::int32_t r) {
    const std::int16_t* row = canonical.get() + r * (d + 1);
    for (std::int32_t i = 0; i < d; ++i) key[i] = static_cast<std::int16_t>(greedy[i] + row[rank[i]]);
}

void PermutohedralLattice::splatFive(const float* positions, const float* values, std::int32_t count) {
    constexpr std::int32_t W = 4, d = FourPointSimplices::d, vd = 4;
    // Must come before the first embedBlock, where a count of zero would give lanes - 1 = -1 and
    // read ahead of the positions.
    if (count <= 0) return;
    // The next block is embedded before this one is looked up, so that the
    // lookups compare keys whose stores have long finished.
    FourPointSimplices blocks[2];
    const auto embedBlock = [&](std::int32_t first, FourPointSimplices& s) {
        // With count = 6 the block at first = 4 uses two lanes and embeds points 4, 5, 5, 5, so no
        // read passes the end of the positions.
        const std::int32_t lanes = std::min(W, count - first);
        const float* points[W];
        for (std::int32_t lane = 0; lane < W; ++lane)
            points[lane] = positions + static_cast<std::size_t>(first + std::min(lane, lanes - 1)) * d;
        embedFourPoints(points, scaleFactor.get(), s);
        fourPointVertexKeys(s);
        // Lanes beyond the count repeat the last point.
        outOfRange |= (s.inRange[0] & s.inRange[1] & s.inRange[2] & s.inRange[3]) == 0;
    };
    embedBlock(0, blocks[0]);
    // The two blocks swap roles each round: the one filled ahead in this round is the one looked
    // up in the next.
    for (std::int32_t first = 0, current = 0; first < count; first += W, current ^= 1) {
        if (first + W < count) embedBlock(first + W, blocks[current ^ 1]);
        const FourPointSimplices& s = blocks[current];
        const std::int32_t lanes = std::min(W, count - first);
        // A block that cannot reach the growth threshold skips its test.
        const bool room = hashTable.hasRoomFor(W * (d + 1));
        ReplayEntry* record = replay.get() + replayCount;
        // Points and vertices are added in the order of single splats. Float addition depends on
        // its order, so exchanging these loops could change the last bits.
        for (std::int32_t lane = 0; lane < lanes; ++lane) {
            const Float4 value = loadFloat4(values + static_cast<std::size_t>(first + lane) * vd);
            for (std::int32_t r = 0; r <= d; ++r) {
                // A block makes at most 4 x 6 = 24 new lattice points, which is the room asked for
                // above.
                const std::int32_t offset = room ? hashTable.lookupWithinRoomAs<d>(s.keys[lane][r], s.hashes[r][lane])
                                                 : hashTable.lookupOffsetAs<d>(s.keys[lane][r], s.hashes[r][lane], true);
                // The base pointer is fetched again after each lookup, because a lookup that grows
                // the table may move the values. The records hold offsets for the same reason.
                float* target = hashTable.values.get() + offset;
                const float weight = s.barycentric[r][lane];
                storeFloat4(target, loadFloat4(target) + weight * value);
                *record++ = {offset, weight};
            }
        }
        // Counts only the lanes in use, 12 records for a block of two points, so the repeated
        // lanes leave no trace in the replay.
        replayCount += lanes * (d + 1);
        if (first + W >= count)  // the working arrays end up holding the last point, as after splat
            storeLane(s, lanes - 1, elevated.get(), greedy.get(), rank.get(), barycentric.get());
    }
}

void PermutohedralLattice::slice(float* out) { slicePoints(out, 1); }

void PermutohedralLattice::slicePoints(float* out, std::size_t count) {
    if (d != FourPointSimplices::d || vd != 4) {
        for (std::size_t n = 0; n < count; ++n) plainSlice(*this, out + n * static_cast<std::size_t>(vd));
        return;
    }
    constexpr std::int32_t kVertices = FourPointSimplices::d + 1;
    // Slicing looks nothing up, so the table cannot grow and one base pointer serves the whole
    // loop.
    const float* values = hashTable.values.get();
    const ReplayEntry* record = replay.get() + replayCount;
    for (std::size_t n = 0; n < count; ++n, record += kVertices, out += 4) {
        Float4 sum{};
        for (std::int32_t r = 0; r < kVertices; ++r) sum = sum + record[r].weight * loadFloat4(values + record[r].offset);
        storeFloat4(out, sum);
    }
    replayCount += static_cast<std::int32_t>(count) * kVertices;
}

// The embedding must come first, as the vertices are taken from the working arrays. It overwrites
// whatever simplex they held.
void PermutohedralLattice::sliceAt(const float* position, float* out) {
    embed(position);
    plainAddVertexValues(*this, out);
}
