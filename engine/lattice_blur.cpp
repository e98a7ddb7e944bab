#include "engine/permutohedral_lattice.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <utility>

#include "engine/lattice_plain_loops.h"
#include "engine/simd_lanes.h"

namespace {

// A five-element key in the first lanes, the rest zero, put together in
// registers (a vector assembled in memory from smaller stores would wait for them).
UInt16x8 loadKeyOfFive(const std::int16_t* key) {
    std::uint64_t low;
    std::uint16_t high;
    std::memcpy(&low, key, sizeof low);
    std::memcpy(&high, key + 4, sizeof high);
    return reinterpret_cast<UInt16x8>(UInt64x2{low, high});
}

// The first neighbour of a point along axis j: every key element + 1, except
// element j, which moves by -d (along the last axis all d elements move by + 1).
// Each point's first neighbour is found by a lookup, and the point is that
// neighbour's second: `first` and `second` receive offsets (-1: none), and
// `second` must come in all -1.
void noteNeighbours(std::int32_t n, std::int32_t offset, std::int32_t valueSize, std::int32_t* first, std::int32_t* second) {
    first[n] = offset;
    if (offset >= 0) second[offset / valueSize] = n * valueSize;
}

// True when no key element is within d of the 16-bit limits: then no
// neighbour's element wraps, and a neighbour's hash is the point's hash plus
// a fixed step per axis, since the hash is linear in the elements
// (h = sum of k[i] x M^(d - i), wrapping).
bool neighboursStayInRange(const LatticeHashTable& table) {
    const std::int32_t d = table.keySize;
    const std::size_t elements = static_cast<std::size_t>(table.filled) * static_cast<std::size_t>(d);
    const std::int16_t* keys = table.keys.get();
    std::int32_t low = 0, high = 0;
    for (std::size_t i = 0; i < elements; ++i) {
        low = std::min<std::int32_t>(low, keys[i]);
        high = std::max<std::int32_t>(high, keys[i]);
    }
    return low >= std::numeric_limits<std::int16_t>::min() + d && high <= std::numeric_limits<std::int16_t>::max() - 1;
}

// Notes the neighbours along axis j of every point for d = 5, a block of
// points at a time: the neighbours' keys of one block are built, and their slots fetched, while the block before is
// looked up, so the lookups compare finished stores and wait less for memory.
void neighboursFive(LatticeHashTable& table, std::int32_t j, const std::uint32_t* pointHash, std::int32_t* first,
                    std::int32_t* second) {
    constexpr std::int32_t d = 5;
    constexpr std::size_t kBlock = 64;
    const std::size_t points = table.filled;
    const std::int16_t* keys = table.keys.get();
    UInt16x8 move = {1, 1, 1, 1, 1, 0, 0, 0};
    if (j < d) move[j] = static_cast<std::uint16_t>(-d);
    std::uint32_t step = 0;  // the hash of `move`: what a neighbour adds to the point's hash
    if (pointHash) {
        std::int16_t m[d];
        std::memcpy(m, &move, sizeof m);
        step = LatticeHashTable::hash(m, d);
    }
    alignas(16) std::int16_t neighbour[2][kBlock][8];
    std::uint32_t hash[2][kBlock];
    const auto build = [&](std::size_t begin, std::int32_t b) {
        const std::size_t count = std::min(kBlock, points - begin);
        for (std::size_t q = 0; q < count; ++q) {
            const UInt16x8 nb = loadKeyOfFive(keys + (begin + q) * d) + move;
            std::memcpy(neighbour[b][q], &nb, sizeof nb);
            hash[b][q] = pointHash ? pointHash[begin + q] + step : LatticeHashTable::hash(neighbour[b][q], d);
            table.prefetch(hash[b][q]);
        }
    };
    build(0, 0);
    for (std::size_t begin = 0; begin < points; begin += kBlock) {
        const std::int32_t b = static_cast<std::int32_t>(begin / kBlock) & 1;
        if (begin + kBlock < points) build(begin + kBlock, b ^ 1);
        const std::size_t count = std::min(kBlock, points - begin);
        for (std::size_t q = 0; q < count; ++q)
            noteNeighbours(static_cast<std::int32_t>(begin + q), table.lookupOffsetAs<d>(neighbour[b][q], hash[b][q], false), 4,
                           first, second);
    }
}

}  // namespace

void PermutohedralLattice::blur() {
    if (d == 5 && vd == 4)
        blurFive();
    else
        plainBlur(*this);
}

// The plain blur's arithmetic, with both neighbour relations noted from one
// lookup per point and axis and four values at a time.
void PermutohedralLattice::blurFive() {
    constexpr std::int32_t vd = 4;
    const std::size_t points = hashTable.filled;
    if (points == 0) return;  // no values to blur
    const std::size_t floats = points * static_cast<std::size_t>(vd);
    auto scratch = allocateLatticeArray<float>(floats, false, arena);  // every element is written before it is read
    const float zero[vd] = {};
    // Per axis, the offsets of each point's two neighbours (-1: none).
    auto firstOffset = allocateLatticeArray<std::int32_t>(points, false, arena);
    auto secondOffset = allocateLatticeArray<std::int32_t>(points, false, arena);
    LatticeArray<std::uint32_t> pointHash;
    if (neighboursStayInRange(hashTable)) {
        pointHash = allocateLatticeArray<std::uint32_t>(points, false, arena);
        for (std::size_t n = 0; n < points; ++n)
            pointHash[n] = LatticeHashTable::hash(hashTable.keys.get() + n * static_cast<std::size_t>(d), d);
    }

    // Lookups without insertion leave the table's storage in place, so the
    // offsets they return address the source array directly.
    float* source = hashTable.values.get();
    float* destination = scratch.get();
    for (std::int32_t j = 0; j <= d; ++j) {
        std::fill_n(secondOffset.get(), points, -1);
        neighboursFive(hashTable, j, pointHash.get(), firstOffset.get(), secondOffset.get());
        for (std::size_t n = 0; n < points; ++n) {
            const std::int32_t o1 = firstOffset[n], o2 = secondOffset[n];
            const float* v1 = o1 < 0 ? zero : source + o1;
            const float* v2 = o2 < 0 ? zero : source + o2;
            storeFloat4(destination + n * vd,
                        (0.25f * loadFloat4(v1) + 0.5f * loadFloat4(source + n * vd)) + 0.25f * loadFloat4(v2));
        }
        std::swap(source, destination);
    }
    if (source != hashTable.values.get()) std::copy_n(source, floats, hashTable.values.get());
}
