#include "engine/lattice_four_point_embedding.h"

namespace {

constexpr std::int32_t d = FourPointSimplices::d;

// Wraps each lane to a signed 16-bit value, as storing it in a key does.
Int4 held16(Int4 v) { return (v << 16) >> 16; }

Float4 splat4(float x) { return Float4{x, x, x, x}; }

}  // namespace

// Per lane the same operations as the plain embedding: the elevation in its
// order, floor by truncation, the tie to the lower multiple, the rank counts
// and the correction. The barycentric slots are filled by selects rather than
// by indexed adds: each slot takes one term of each kind (the ranks are a
// permutation), and (0 + x) + y is the same float in either order of arrival.
void embedFourPoints(const float* const points[4], const float* sf, FourPointSimplices& out) {
    Float4 position[d];
    #pragma GCC unroll 8
    for (std::int32_t c = 0; c < d; ++c) position[c] = Float4{points[0][c], points[1][c], points[2][c], points[3][c]};

    // Elevation onto the hyperplane whose coordinates sum to zero.
    Float4* e = out.elevated;
    e[d] = (splat4(static_cast<float>(-d)) * position[d - 1]) * sf[d - 1];
    #pragma GCC unroll 8
    for (std::int32_t i = d - 1; i > 0; --i)
        e[i] = (e[i + 1] - (splat4(static_cast<float>(i)) * position[i - 1]) * sf[i - 1]) +
               (splat4(static_cast<float>(i + 2)) * position[i]) * sf[i];
    e[0] = e[1] + (position[0] + position[0]) * sf[0];

    // The nearest remainder-0 point; an exact tie goes to the lower multiple.
    const float scale = 1.0f / static_cast<float>(d + 1);
    const float dPlus1 = static_cast<float>(d + 1);
    Int4 g[d + 1];
    UInt4 total{};
    #pragma GCC unroll 8
    for (std::int32_t i = 0; i <= d; ++i) {
        const Float4 v = scale * e[i];
        const Float4 truncated = __builtin_convertvector(__builtin_convertvector(v, Int4), Float4);
        const Float4 below = truncated > v ? truncated - 1.0f : truncated;
        const Float4 up = dPlus1 * (below == v ? below : below + 1.0f);
        const Float4 down = dPlus1 * below;
        const Int4 nearest = __builtin_convertvector((up - e[i]) < (e[i] - down) ? up : down, Int4);
        g[i] = held16(nearest);  // held in 16 bits like the lattice's coordinates; the sum is not
        total += reinterpret_cast<const UInt4&>(nearest);
    }
    const Int4 sum = reinterpret_cast<const Int4&>(total) / (d + 1);

    // Ranks of the remainders; a tie counts against the later coordinate.
    Float4 remainder[d + 1];
    Int4* r = out.rank;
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
    const Int4 above = sum > 0, belowZero = sum < 0;
    #pragma GCC unroll 8
    for (std::int32_t i = 0; i <= d; ++i) {
        const Int4 lowered = above & (r[i] >= (d + 1) - sum) & (d + 1);
        const Int4 raised = belowZero & (r[i] < -sum) & (d + 1);
        g[i] = g[i] - lowered + raised;
        r[i] = r[i] + sum - lowered + raised;
        out.greedy[i] = held16(g[i]);
    }

    // Barycentric weights of the simplex's vertices.
    Float4 x[d + 2] = {}, y[d + 2] = {};
    #pragma GCC unroll 8
    for (std::int32_t i = 0; i <= d; ++i) {
        const Float4 gf = __builtin_convertvector(g[i], Float4);
        const Float4 first = scale * (e[i] - gf), second = scale * (gf - e[i]);
        #pragma GCC unroll 8
        for (std::int32_t s = 0; s <= d; ++s) {
            x[s] = r[i] == d - s ? first : x[s];
            y[s + 1] = r[i] == d - s ? second : y[s + 1];
        }
    }
    Float4* b = out.barycentric;
    #pragma GCC unroll 8
    for (std::int32_t s = 0; s <= d + 1; ++s) b[s] = (0.0f + x[s]) + y[s];
    b[0] = b[0] + (b[d + 1] + 1.0f);
}

// Vertex r is greedy plus row r of the canonical simplex in rank order: + r
// where the rank is at most d - r, r - (d + 1) where it is higher.
void fourPointVertexKeys(FourPointSimplices& s) {
    std::uint32_t power[d];
    std::uint32_t m = 1;
    #pragma GCC unroll 8
    for (std::int32_t i = d - 1; i >= 0; --i) power[i] = m *= 2531011u;
    #pragma GCC unroll 8
    for (std::int32_t v = 0; v <= d; ++v) {
        UInt4 h{};
#pragma GCC unroll 8
        for (std::int32_t i = 0; i < d; ++i) {
            const Int4 k = held16(s.greedy[i] + v - ((s.rank[i] > d - v) & (d + 1)));
#pragma GCC unroll 4
            for (std::int32_t lane = 0; lane < 4; ++lane) s.keys[lane][v][i] = static_cast<std::int16_t>(k[lane]);
            // h = (h + k) x M over the elements is the sum of k x M^(d - i).
            h += reinterpret_cast<const UInt4&>(k) * power[i];
        }
#pragma GCC unroll 4
        for (std::int32_t lane = 0; lane < 4; ++lane) s.hashes[lane][v] = h[lane];
    }
}
