#pragma once
#include <cstdint>

#include "engine/simd_lanes.h"

// The simplices of four points of the noise filter's five-dimensional lattice,
// one point per lane. Every lane holds exactly what the lattice's plain
// embedding works out for that point.
struct FourPointSimplices {
    static constexpr std::int32_t d = 5;

    Float4 elevated[d + 1];
    Int4 greedy[d + 1];         // the remainder-0 vertex, held in 16 bits like the stored keys
    Int4 rank[d + 1];
    Float4 barycentric[d + 2];  // the last is the working element
    Int4 inRange;               // -1 where the point lay within the lattice's range, else 0 (embedded as the origin)
    // Per point (lane), vertex r's key as the table stores it (five
    // elements, then zeros), and per vertex the hashes of the four points.
    alignas(16) std::int16_t keys[4][d + 1][8];
    UInt4 hashes[d + 1];
};

// Embeds the five-float positions at points[0 ... 3] into elevated, greedy,
// rank, barycentric and inRange. `scaleFactor` is the lattice's, for d = 5.
void embedFourPoints(const float* const points[4], const float* scaleFactor, FourPointSimplices& out);

// Fills keys and hashes from greedy and rank.
void fourPointVertexKeys(FourPointSimplices& s);
