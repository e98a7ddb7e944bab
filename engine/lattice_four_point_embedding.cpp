#include "engine/lattice_four_point_embedding.h"

#include <cstring>

#include "engine/lattice_hash_table.h"
#include "engine/permutohedral_lattice.h"

namespace {

constexpr std::int32_t d = FourPointSimplices::d;

// Wraps each lane to a signed 16-bit value, as storing it in a key does.
Int4 held16(Int4 v) { return (v << 16) >> 16; }

Float4 splat4(float x) { return Float4{x, x, x, x}; }

// The low 16 bits of the lanes of a, then of b.
UInt16x8 pack16(Int4 a, Int4 b) {
    return __builtin_shufflevector(reinterpret_cast<UInt16x8>(a), reinterpret_cast<UInt16x8>(b), 0, 2, 4, 6, 8, 10, 12, 14);
}

// Six coordinates held in 16 bits, a point per lane, turned into one vector
// per point: its six coordinates, then two zeros.
void perPoint(const Int4 (&c)[d + 1], UInt16x8 (&point)[4]) {
    const UInt16x8 a = pack16(c[0], c[1]), b = pack16(c[2], c[3]), e = pack16(c[4], c[5]), zero{};
    const UInt16x8 lowAB = __builtin_shufflevector(a, b, 0, 8, 1, 9, 2, 10, 3, 11);   // c0 c2 of points 0 ... 3
    const UInt16x8 highAB = __builtin_shufflevector(a, b, 4, 12, 5, 13, 6, 14, 7, 15);  // c1 c3
    const UInt16x8 lowE = __builtin_shufflevector(e, zero, 0, 8, 1, 9, 2, 10, 3, 11);   // c4 0
    const UInt16x8 highE = __builtin_shufflevector(e, zero, 4, 12, 5, 13, 6, 14, 7, 15);  // c5 0
    const auto first = reinterpret_cast<UInt64x2>(__builtin_shufflevector(lowAB, highAB, 0, 8, 1, 9, 2, 10, 3, 11));
    const auto second = reinterpret_cast<UInt64x2>(__builtin_shufflevector(lowAB, highAB, 4, 12, 5, 13, 6, 14, 7, 15));
    const auto lastFirst = reinterpret_cast<UInt64x2>(__builtin_shufflevector(lowE, highE, 0, 8, 1, 9, 2, 10, 3, 11));
    const auto lastSecond = reinterpret_cast<UInt64x2>(__builtin_shufflevector(lowE, highE, 4, 12, 5, 13, 6, 14, 7, 15));
    point[0] = reinterpret_cast<UInt16x8>(__builtin_shufflevector(first, lastFirst, 0, 2));
    point[1] = reinterpret_cast<UInt16x8>(__builtin_shufflevector(first, lastFirst, 1, 3));
    point[2] = reinterpret_cast<UInt16x8>(__builtin_shufflevector(second, lastSecond, 0, 2));
    point[3] = reinterpret_cast<UInt16x8>(__builtin_shufflevector(second, lastSecond, 1, 3));
}

}  // namespace

// Per lane the same operations as the plain embedding: the elevation in its
// order, floor by truncation, the tie to the lower multiple, the rank counts
// and the correction. The barycentric slots are filled by selects rather than
// by adds at an index of each lane's own:
// - slot s takes the first term of the coordinate ranked d - s,
//   x[s] = scale x (e - g), and the second term of the coordinate ranked
//   d + 1 - s, scale x (g - e), which is exactly -x[s - 1];
// - (0 + x) + y is the same float in either order of arrival.
void embedFourPoints(const float* const points[4], const float* sf, FourPointSimplices& out) {
    Float4 position[d];
#pragma GCC unroll 8
    for (std::int32_t c = 0; c < d; ++c) position[c] = Float4{points[0][c], points[1][c], points[2][c], points[3][c]};

    // Elevation onto the hyperplane whose coordinates sum to zero.
    Float4 e[d + 1];
    e[d] = (splat4(static_cast<float>(-d)) * position[d - 1]) * sf[d - 1];
#pragma GCC unroll 8
    for (std::int32_t i = d - 1; i > 0; --i)
        e[i] = (e[i + 1] - (splat4(static_cast<float>(i)) * position[i - 1]) * sf[i - 1]) +
               (splat4(static_cast<float>(i + 2)) * position[i]) * sf[i];
    e[0] = e[1] + (position[0] + position[0]) * sf[0];

    // A point beyond the range (or not a number) becomes the origin.
    const Float4 limit = splat4(PermutohedralLattice::elevatedLimit(d));
    const Int4 magnitude = Int4{} + 0x7fffffff;
    Int4 inRange = Int4{} - 1;
#pragma GCC unroll 8
    for (std::int32_t i = 0; i <= d; ++i) inRange &= reinterpret_cast<Float4>(reinterpret_cast<Int4>(e[i]) & magnitude) <= limit;
#pragma GCC unroll 8
    for (std::int32_t i = 0; i <= d; ++i) e[i] = reinterpret_cast<Float4>(reinterpret_cast<Int4>(e[i]) & inRange);
    out.inRange = inRange;

    // The nearest remainder-0 point; an exact tie goes to the lower multiple.
    // It is d + 1 times a whole number q, so the coordinates' sum divided by
    // d + 1 is the sum of the q.
    const float scale = 1.0f / static_cast<float>(d + 1);
    const float dPlus1 = static_cast<float>(d + 1);
    Int4 g[d + 1];
    UInt4 total{};  // unsigned, so that no lane can overflow
#pragma GCC unroll 8
    for (std::int32_t i = 0; i <= d; ++i) {
        const Float4 v = scale * e[i];
        const Float4 truncated = __builtin_convertvector(__builtin_convertvector(v, Int4), Float4);
        const Float4 below = truncated > v ? truncated - 1.0f : truncated;
        const Float4 above = below == v ? below : below + 1.0f;
        const Float4 up = dPlus1 * above, down = dPlus1 * below;
        const auto nearer = (up - e[i]) < (e[i] - down);
        g[i] = held16(__builtin_convertvector(nearer ? up : down, Int4));  // held in 16 bits like the lattice's coordinates
        total += reinterpret_cast<UInt4>(__builtin_convertvector(nearer ? above : below, Int4));
    }
    const Int4 sum = reinterpret_cast<Int4>(total);

    // Ranks of the remainders; a tie counts against the later coordinate.
    Float4 remainder[d + 1];
    Int4 r[d + 1];
#pragma GCC unroll 8
    for (std::int32_t i = 0; i <= d; ++i) {
        remainder[i] = e[i] - __builtin_convertvector(g[i], Float4);
        r[i] = Int4{};
    }
#pragma GCC unroll 8
    for (std::int32_t i = 0; i < d; ++i)
#pragma GCC unroll 8
        for (std::int32_t j = i + 1; j <= d; ++j) {
            const Int4 laterRanksHigher = remainder[i] >= remainder[j];  // -1 where true
            r[j] -= laterRanksHigher;
            r[i] -= ~laterRanksHigher;
        }

    // Bring greedy back onto the hyperplane.
    const Int4 positive = sum > 0, negative = sum < 0;
#pragma GCC unroll 8
    for (std::int32_t i = 0; i <= d; ++i) {
        const Int4 lowered = positive & (r[i] >= (d + 1) - sum) & (d + 1);
        const Int4 raised = negative & (r[i] < -sum) & (d + 1);
        g[i] = g[i] - lowered + raised;
        r[i] = r[i] + sum - lowered + raised;
    }

    // Barycentric weights of the simplex's vertices.
    Int4 x[d + 1] = {};
#pragma GCC unroll 8
    for (std::int32_t i = 0; i <= d; ++i) {
        const Float4 first = scale * (e[i] - __builtin_convertvector(g[i], Float4));
#pragma GCC unroll 8
        for (std::int32_t s = 0; s <= d; ++s) x[s] |= (r[i] == d - s) & reinterpret_cast<Int4>(first);
    }
    Float4* b = out.barycentric;
    b[0] = 0.0f + reinterpret_cast<Float4>(x[0]);
#pragma GCC unroll 8
    for (std::int32_t s = 1; s <= d; ++s)
        b[s] = (0.0f + reinterpret_cast<Float4>(x[s])) + -reinterpret_cast<Float4>(x[s - 1]);
    b[d + 1] = 0.0f + -reinterpret_cast<Float4>(x[d]);
    b[0] = b[0] + (b[d + 1] + 1.0f);

#pragma GCC unroll 8
    for (std::int32_t i = 0; i <= d; ++i) {
        out.elevated[i] = e[i];
        out.greedy[i] = held16(g[i]);
        out.rank[i] = r[i];
    }
}

// Vertex r is greedy plus row r of the canonical simplex in rank order: + r
// where the rank is at most d - r, r - (d + 1) where it is higher.
void fourPointVertexKeys(FourPointSimplices& s) {
    UInt16x8 greedy[4], rank[4];
    perPoint(s.greedy, greedy);
    perPoint(s.rank, rank);
    const UInt16x8 keyLanes = {0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0, 0, 0};
#pragma GCC unroll 4
    for (std::int32_t lane = 0; lane < 4; ++lane)
#pragma GCC unroll 8
        for (std::int32_t v = 0; v <= d; ++v) {
            // Wrapping 16-bit lanes, as the stored key elements wrap.
            const auto higher = reinterpret_cast<UInt16x8>(reinterpret_cast<Int16x8>(rank[lane]) > static_cast<std::int16_t>(d - v));
            const UInt16x8 key = (greedy[lane] + static_cast<std::uint16_t>(v) - (higher & (d + 1))) & keyLanes;
            std::memcpy(s.keys[lane][v], &key, sizeof key);
        }

    // h = (h + k) x M over the elements is the sum of k x M^(d - i); with
    // vertex r's elements greedy + r - (d + 1) x [rank > d - r] that is
    // hash(greedy) + r x (sum of M^(d - i)) - (d + 1) x (the M^(d - i) of the
    // coordinates ranked above d - r), as long as no element wraps at the
    // 16-bit limits. Points that come near them are hashed element by element.
    std::uint32_t power[d];
    std::uint32_t m = 1, powers = 0;
    for (std::int32_t i = d - 1; i >= 0; --i) powers += power[i] = m *= LatticeHashTable::kHashMultiplier;
    UInt4 base{};
    Int4 nearLimit{};
#pragma GCC unroll 8
    for (std::int32_t i = 0; i < d; ++i) {
        base += reinterpret_cast<UInt4>(s.greedy[i]) * power[i];
        nearLimit |= (s.greedy[i] < -32768 + (d + 1)) | (s.greedy[i] > 32767 - d);
    }
#pragma GCC unroll 8
    for (std::int32_t v = 0; v <= d; ++v) {
        UInt4 h = base + static_cast<std::uint32_t>(v) * powers;
#pragma GCC unroll 8
        for (std::int32_t i = 0; i < d; ++i)
            h -= reinterpret_cast<UInt4>(s.rank[i] > d - v) & ((d + 1) * power[i]);
        s.hashes[v] = h;
    }
    if (nearLimit[0] | nearLimit[1] | nearLimit[2] | nearLimit[3])
        for (std::int32_t lane = 0; lane < 4; ++lane)
            for (std::int32_t v = 0; v <= d; ++v) s.hashes[v][lane] = LatticeHashTable::hash(s.keys[lane][v], d);
}
