#include "engine/permutohedral_lattice.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// The single-precision value nearest to sqrt(2/3).
constexpr float kSqrtTwoThirds = 0.8164966f;

bool sameKey(const std::int16_t* a, const std::int16_t* b, std::int32_t d) {
    for (std::int32_t i = 0; i < d; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// Four floats whose lanes get the same IEEE operations as four scalars:
// the noise filter's values (colour and weight) handled at once.
typedef float Float4 __attribute__((vector_size(16)));

Float4 load4(const float* p) {
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void store4(float* p, Float4 v) { std::memcpy(p, &v, sizeof v); }

typedef std::int32_t Int4 __attribute__((vector_size(16)));

// Per lane: the multiple of d + 1 nearest to e, as the embedding's loop works
// it out (floor by truncation, ceil from floor, the tie to the lower one).
Int4 nearestMultiple(Float4 e, float scale, float dPlus1) {
    const Float4 v = scale * e;
    const Float4 truncated = __builtin_convertvector(__builtin_convertvector(v, Int4), Float4);
    const Float4 below = truncated > v ? truncated - 1.0f : truncated;
    const Float4 up = dPlus1 * (below == v ? below : below + 1.0f);
    const Float4 down = dPlus1 * below;
    return __builtin_convertvector((up - e) < (e - down) ? up : down, Int4);
}

template <typename T>
std::unique_ptr<T[]> array(std::size_t count) {
    return allocateLatticeArray<T>(count, true);
}

}  // namespace

PermutohedralLattice::PermutohedralLattice(std::int32_t d_, std::int32_t vd_, std::uint32_t pointCount_)
    : d(d_),
      vd(vd_),
      pointCount(pointCount_),
      elevated(array<float>(static_cast<std::size_t>(d_) + 1)),
      scaleFactor(array<float>(static_cast<std::size_t>(d_))),
      barycentric(array<float>(static_cast<std::size_t>(d_) + 2)),
      canonical(array<std::int16_t>((static_cast<std::size_t>(d_) + 1) * (static_cast<std::size_t>(d_) + 1))),
      key(array<std::int16_t>(static_cast<std::size_t>(d_) + 1)),
      replay(allocateLatticeArray<ReplayEntry>(static_cast<std::size_t>(pointCount_) * (static_cast<std::size_t>(d_) + 1),
                                               false)),
      replayCount(0),
      rank(array<std::int8_t>(static_cast<std::size_t>(d_) + 1)),
      greedy(array<std::int16_t>(static_cast<std::size_t>(d_) + 1)),
      hashTable(d_, vd_),
      previousKeys(array<std::int16_t>((static_cast<std::size_t>(d_) + 1) * static_cast<std::size_t>(d_))),
      previousOffsets(array<std::int32_t>(static_cast<std::size_t>(d_) + 1)) {
    for (std::int32_t r = 0; r <= d; ++r)
        for (std::int32_t i = 0; i <= d; ++i)
            canonical[r * (d + 1) + i] = static_cast<std::int16_t>(i <= d - r ? r : r - (d + 1));
    const float inverseScale = static_cast<float>(d + 1) * kSqrtTwoThirds;
    for (std::int32_t i = 0; i < d; ++i)
        scaleFactor[i] = (1.0f / std::sqrt(static_cast<float>(i + 1) * static_cast<float>(i + 2))) * inverseScale;
}

// The system's own filter has d = 5 and vd = 4; compiled for those sizes the
// loops unroll and the working values stay in registers. Every size runs the
// same operations in the same order, so the results do not depend on it.
void PermutohedralLattice::embed(const float* position) {
    if (d == 5)
        embedAs<5>(position);
    else
        embedAs<0>(position);
}

void PermutohedralLattice::splat(const float* position, const float* value) {
    if (d == 5 && vd == 4)
        splatAs<5, 4>(position, value);
    else
        splatAs<0, 0>(position, value);
}

// The rest of the embedding with every coordinate in a lane of its own, for
// d fixed and d + 2 <= 8: the same operations on each coordinate as the
// loops below, with selects in place of their unpredictable branches. The
// rank counts and the correction are integer, so any order gives the same;
// each barycentric slot receives exactly one term of each kind (the ranks are
// a permutation), and (0 + x) + y is the same float in either order.
template <std::int32_t D>
void PermutohedralLattice::embedLanes(const float* e, float scale, float dPlus1) {
    constexpr std::int32_t d = D;
    Float4 E0, E1{};
    std::memcpy(&E0, e, sizeof E0);
    for (std::int32_t i = 4; i <= d; ++i) E1[i - 4] = e[i];
    Int4 g0, g1;
    std::int32_t sum = 0;
    {
        Int4 n0 = nearestMultiple(E0, scale, dPlus1), n1 = nearestMultiple(E1, scale, dPlus1);
        // Held in 16 bits like the lattice's coordinates; the sum is not.
        g0 = (n0 << 16) >> 16;
        g1 = (n1 << 16) >> 16;
        const Int4 both = n0 + n1;  // lanes of E1 beyond d hold 0
        sum = both[0] + both[1] + both[2] + both[3];
    }
    sum /= d + 1;

    // Ranks: an earlier coordinate j counts against x when rem[j] >= rem[x],
    // a later one when !(rem[x] >= rem[j]).
    const Float4 m0 = E0 - __builtin_convertvector(g0, Float4), m1 = E1 - __builtin_convertvector(g1, Float4);
    const Int4 lane0{0, 1, 2, 3}, lane1{4, 5, 6, 7};
    Int4 r0{}, r1{};
    for (std::int32_t j = 0; j <= d; ++j) {
        const float rj = j < 4 ? m0[j] : m1[j - 4];
        const Float4 other = Float4{} + rj;
        r0 -= ((lane0 > j) & (other >= m0)) | ((lane0 < j) & ~(m0 >= other));
        r1 -= ((lane1 > j) & (other >= m1)) | ((lane1 < j) & ~(m1 >= other));
    }

    // Bring greedy back onto the hyperplane.
    const Int4 all = sum > 0 ? Int4{} - 1 : Int4{}, none = sum < 0 ? Int4{} - 1 : Int4{};
    const Int4 lowered0 = all & (r0 >= d + 1 - sum) & (d + 1), lowered1 = all & (r1 >= d + 1 - sum) & (d + 1);
    const Int4 raised0 = none & (r0 < -sum) & (d + 1), raised1 = none & (r1 < -sum) & (d + 1);
    g0 = g0 - lowered0 + raised0;
    g1 = g1 - lowered1 + raised1;
    r0 = r0 + sum - lowered0 + raised0;
    r1 = r1 + sum - lowered1 + raised1;

    const Float4 gf0 = __builtin_convertvector(g0, Float4), gf1 = __builtin_convertvector(g1, Float4);
    const Float4 first0 = scale * (E0 - gf0), first1 = scale * (E1 - gf1);
    const Float4 second0 = scale * (gf0 - E0), second1 = scale * (gf1 - E1);
    float x[8] = {}, y[8] = {};
    std::int32_t r[8], g[8];
    std::memcpy(r, &r0, sizeof r0);
    std::memcpy(r + 4, &r1, sizeof r1);
    std::memcpy(g, &g0, sizeof g0);
    std::memcpy(g + 4, &g1, sizeof g1);
    float first[8], second[8];
    std::memcpy(first, &first0, sizeof first0);
    std::memcpy(first + 4, &first1, sizeof first1);
    std::memcpy(second, &second0, sizeof second0);
    std::memcpy(second + 4, &second1, sizeof second1);
    for (std::int32_t i = 0; i <= d; ++i) {
        x[(d - r[i]) & 7] = first[i];  // masked: a NaN position cannot write outside
        y[(d + 1 - r[i]) & 7] = second[i];
    }
    float b[8];
    store4(b, (0.0f + load4(x)) + load4(y));
    store4(b + 4, (0.0f + load4(x + 4)) + load4(y + 4));
    for (std::int32_t i = 0; i <= d; ++i) {
        elevated[i] = e[i];
        greedy[i] = static_cast<std::int16_t>(g[i]);
        rank[i] = static_cast<std::int8_t>(r[i]);
    }
    for (std::int32_t i = 1; i <= d + 1; ++i) barycentric[i] = b[i];
    barycentric[0] = b[0] + (b[d + 1] + 1.0f);
}

template <std::int32_t D>
void PermutohedralLattice::embedAs(const float* position) {
    const std::int32_t d = D > 0 ? D : this->d;
    constexpr std::size_t kSlots = D > 0 ? D + 2 : kMaxDimensions + 2;
    const float* sf = scaleFactor.get();
    // Worked out in locals, which nothing else can alias, and stored at the end.
    float e[kSlots];
    std::int32_t g[kSlots];
    std::int32_t r32[kSlots];
    float b[kSlots];

    // Elevation onto the hyperplane whose coordinates sum to zero.
    e[d] = (static_cast<float>(-d) * position[d - 1]) * sf[d - 1];
#pragma GCC unroll 8
    for (std::int32_t i = d - 1; i > 0; --i)
        e[i] = (e[i + 1] - (static_cast<float>(i) * position[i - 1]) * sf[i - 1]) +
               (static_cast<float>(i + 2) * position[i]) * sf[i];
    e[0] = e[1] + (position[0] + position[0]) * sf[0];

    // The nearest remainder-0 point; an exact tie goes to the lower multiple.
    const float scale = 1.0f / static_cast<float>(d + 1);
    const float dPlus1 = static_cast<float>(d + 1);
    if constexpr (D > 0 && D + 2 <= 8) {
        embedLanes<D>(e, scale, dPlus1);
        return;
    }
    std::int32_t sum = 0;
#pragma GCC unroll 8
    for (std::int32_t i = 0; i <= d; ++i) {
        const float v = scale * e[i];
        // ceil(v) from floor(v): exact, as positions are kept far below 2^23.
        // floor(v) itself through truncation, which is exact there too and
        // needs no library call (a -0 becoming +0 changes no coordinate).
        const float truncated = static_cast<float>(static_cast<std::int32_t>(v));
        const float below = truncated > v ? truncated - 1.0f : truncated;
        const float up = dPlus1 * (below == v ? below : below + 1.0f);
        const float down = dPlus1 * below;
        // Held in 16 bits like the lattice's coordinates.
        g[i] = static_cast<std::int16_t>(static_cast<std::int32_t>((up - e[i]) < (e[i] - down) ? up : down));
        sum += static_cast<std::int32_t>((up - e[i]) < (e[i] - down) ? up : down);
    }
    sum /= d + 1;

    // Ranks of the remainders; a tie counts against the later coordinate.
    float remainder[kSlots];
#pragma GCC unroll 8
    for (std::int32_t i = 0; i <= d; ++i) {
        remainder[i] = e[i] - static_cast<float>(g[i]);
        r32[i] = 0;
    }
#pragma GCC unroll 8
    for (std::int32_t i = 0; i < d; ++i)
#pragma GCC unroll 8
        for (std::int32_t j = i + 1; j <= d; ++j) {
            const std::int32_t laterRanksHigher = remainder[i] >= remainder[j];  // no branch: the outcome is random
            r32[j] += laterRanksHigher;
            r32[i] += 1 - laterRanksHigher;
        }

    // Bring greedy back onto the hyperplane.
    if (sum > 0) {
#pragma GCC unroll 8
        for (std::int32_t i = 0; i <= d; ++i) {
            const bool down = r32[i] >= d + 1 - sum;
            g[i] -= down ? d + 1 : 0;
            r32[i] += down ? sum - (d + 1) : sum;
        }
    } else if (sum < 0) {
#pragma GCC unroll 8
        for (std::int32_t i = 0; i <= d; ++i) {
            const bool up = r32[i] < -sum;
            g[i] += up ? d + 1 : 0;
            r32[i] += up ? (d + 1) + sum : sum;
        }
    }

    // Barycentric weights of the simplex's vertices.
#pragma GCC unroll 8
    for (std::int32_t i = 0; i <= d + 1; ++i) b[i] = 0.0f;
#pragma GCC unroll 8
    for (std::int32_t i = 0; i <= d; ++i) {
        b[d - r32[i]] += scale * (e[i] - static_cast<float>(g[i]));
        b[d + 1 - r32[i]] += scale * (static_cast<float>(g[i]) - e[i]);
    }
    b[0] = b[0] + (b[d + 1] + 1.0f);

#pragma GCC unroll 8
    for (std::int32_t i = 0; i <= d; ++i) {
        elevated[i] = e[i];
        greedy[i] = static_cast<std::int16_t>(g[i]);
        rank[i] = static_cast<std::int8_t>(r32[i]);
    }
#pragma GCC unroll 8
    for (std::int32_t i = 0; i <= d + 1; ++i) barycentric[i] = b[i];
}

void PermutohedralLattice::vertexKey(std::int32_t r) {
    const std::int16_t* row = canonical.get() + r * (d + 1);
    for (std::int32_t i = 0; i < d; ++i) key[i] = static_cast<std::int16_t>(greedy[i] + row[rank[i]]);
}

template <std::int32_t D, std::int32_t VD>
void PermutohedralLattice::splatAs(const float* position, const float* value) {
    const std::int32_t d = D > 0 ? D : this->d;
    const std::int32_t vd = VD > 0 ? VD : this->vd;
    embedAs<D>(position);
    const std::int16_t* g = greedy.get();
    const std::int8_t* rk = rank.get();
    std::int16_t* k = key.get();
    // With d fixed: vertex 0 is the remainder-0 point itself, and vertex r + 1
    // is vertex r with every element + 1 except the one ranked d - r, which
    // moves by -d (the difference of canonical rows r + 1 and r). That needs
    // the ranks to be a permutation, which a NaN position can break: such a
    // point takes the rows.
    std::int32_t byRank[D > 0 ? D + 1 : 1];
    bool stepping = false;
    if constexpr (D > 0) {
        std::uint32_t seen = 0;
        for (std::int32_t i = 0; i <= d; ++i) {
            if (rk[i] < 0 || rk[i] > d) break;
            seen |= 1u << rk[i];
            byRank[rk[i]] = i;
        }
        stepping = seen == (1u << (d + 1)) - 1;
        std::memcpy(k, g, sizeof(std::int16_t) * (D + 1));
    }
    Float4 value4{};
    if constexpr (VD == 4) value4 = load4(value);
#pragma GCC unroll 8
    for (std::int32_t r = 0; r <= d; ++r) {
        if (stepping) {
            if (r > 0) {
#pragma GCC unroll 8
                for (std::int32_t i = 0; i < d; ++i) k[i] = static_cast<std::int16_t>(k[i] + 1);
                // Element d lies outside the key: moving it there needs no branch.
                const std::int32_t moved = byRank[d + 1 - r];
                k[moved] = static_cast<std::int16_t>(k[moved] - (d + 1));
            }
        } else {
            const std::int16_t* row = canonical.get() + r * (d + 1);
            for (std::int32_t i = 0; i < d; ++i) k[i] = static_cast<std::int16_t>(g[i] + row[rk[i]]);
        }
        // Neighbouring pixels often share a vertex: then its offset is
        // already known and the lookup would only find it again. Offsets never
        // change, so skipping the lookup changes no value and no record.
        std::int16_t* previous = previousKeys.get() + static_cast<std::size_t>(r) * static_cast<std::size_t>(d);
        std::int32_t offset;
        const bool same = D > 0 ? std::memcmp(previous, k, sizeof(std::int16_t) * static_cast<std::size_t>(d)) == 0
                                : sameKey(previous, k, d);
        if (replayCount > 0 && same) {
            offset = previousOffsets[r];
        } else {
            offset = hashTable.lookupOffsetAs<D>(k, LatticeHashTable::hash(k, d), true);
            if constexpr (D > 0)
                std::memcpy(previous, k, sizeof(std::int16_t) * D);
            else
                std::copy_n(k, d, previous);
            previousOffsets[r] = offset;
        }
        // Taken after the lookup, which may have moved the values.
        float* target = hashTable.values.get() + offset;
        const float weight = barycentric[r];
        if constexpr (VD == 4) {
            store4(target, load4(target) + weight * value4);
        } else {
            for (std::int32_t c = 0; c < vd; ++c) target[c] = target[c] + weight * value[c];
        }
        replay[replayCount++] = {offset, weight};
    }
}

void PermutohedralLattice::blur() {
    if (d == 5 && vd == 4)
        blurAs<5, 4>();
    else
        blurAs<0, 0>();
}

template <std::int32_t D, std::int32_t VD>
void PermutohedralLattice::blurAs() {
    const std::int32_t d = D > 0 ? D : this->d;
    const std::int32_t vd = VD > 0 ? VD : this->vd;
    const std::size_t points = hashTable.filled;
    if (points == 0 || vd == 0) return;  // no values to blur
    const std::size_t floats = points * static_cast<std::size_t>(vd);
    auto neighbour = allocateLatticeArray<std::int16_t>(static_cast<std::size_t>(d) + 1, true);
    auto scratch = allocateLatticeArray<float>(floats, false);  // every element is written before it is read
    const auto zero = allocateLatticeArray<float>(static_cast<std::size_t>(vd), true);
    // Per axis, the offsets of each point's two neighbours (-1: none). The
    // second neighbour of n is m exactly when the first neighbour of m is n,
    // so one lookup per point finds both relations.
    auto firstOffset = allocateLatticeArray<std::int32_t>(points, false);
    auto secondOffset = allocateLatticeArray<std::int32_t>(points, false);

    // The hash is linear in the key elements (h = sum of k[i] x M^(d - i)
    // with wrapping), so a neighbour's hash is the point's hash plus a fixed
    // step per axis. That lets the slots of points further on be fetched into
    // the cache ahead of their lookups.
    std::vector<std::uint32_t> power(static_cast<std::size_t>(d));
    std::uint32_t m = 1, allOnes = 0;
    for (std::int32_t i = d - 1; i >= 0; --i) {
        m *= 2531011u;
        power[static_cast<std::size_t>(i)] = m;
        allOnes += m;
    }
    constexpr std::size_t kLookAhead = 16;
    // Each point's own hash, worked out once for all axes.
    std::vector<std::uint32_t> pointHash(points);
    const std::int16_t* keys = hashTable.keys.get();
    for (std::size_t n = 0; n < points; ++n) pointHash[n] = LatticeHashTable::hash(keys + n * static_cast<std::size_t>(d), d);
    // With d fixed the neighbour's key is built in registers.
    std::int16_t fixedNeighbour[D > 0 ? D : 1];
    std::int16_t* const nb = D > 0 ? fixedNeighbour : neighbour.get();

    // Lookups without insertion leave the table's storage in place, so the
    // offsets they return address the source array directly.
    float* source = hashTable.values.get();
    float* destination = scratch.get();
    const auto width = static_cast<std::size_t>(vd);
    for (std::int32_t j = 0; j <= d; ++j) {
        const std::uint32_t step =
            j < d ? allOnes - static_cast<std::uint32_t>(d + 1) * power[static_cast<std::size_t>(j)] : allOnes;
        std::fill_n(secondOffset.get(), points, -1);
        for (std::size_t n = 0; n < points; ++n) {
            if (n + kLookAhead < points) hashTable.prefetch(pointHash[n + kLookAhead] + step);
            // First neighbour: every element + 1, except element j, which moves by -d
            // (along the last axis all d elements move by + 1).
            const std::int16_t* k = keys + n * static_cast<std::size_t>(d);
#pragma GCC unroll 8
            for (std::int32_t i = 0; i < d; ++i) nb[i] = static_cast<std::int16_t>(k[i] + 1);
            if (j < d) nb[j] = static_cast<std::int16_t>(k[j] - d);
            // Hashed afresh rather than stepped: an element that wraps at the
            // 16-bit limit breaks the linearity.
            const std::int32_t o = hashTable.lookupOffsetAs<D>(nb, LatticeHashTable::hash(nb, d), false);
            firstOffset[n] = o;
            if (o >= 0) secondOffset[static_cast<std::size_t>(o) / width] = static_cast<std::int32_t>(n * width);
        }
        for (std::size_t n = 0; n < points; ++n) {
            const std::int32_t o1 = firstOffset[n], o2 = secondOffset[n];
            const float* v1 = o1 < 0 ? zero.get() : source + o1;
            const float* v2 = o2 < 0 ? zero.get() : source + o2;
            const float* here = source + n * width;
            float* out = destination + n * width;
            if constexpr (VD == 4) {
                store4(out, (0.25f * load4(v1) + 0.5f * load4(here)) + 0.25f * load4(v2));
            } else {
                for (std::int32_t c = 0; c < vd; ++c) out[c] = (0.25f * v1[c] + 0.5f * here[c]) + 0.25f * v2[c];
            }
        }
        std::swap(source, destination);
    }
    if (source != hashTable.values.get()) std::copy_n(source, floats, hashTable.values.get());
}

void PermutohedralLattice::slice(float* out) {
    if (d == 5 && vd == 4)
        sliceAs<5, 4>(out);
    else
        sliceAs<0, 0>(out);
}

template <std::int32_t D, std::int32_t VD>
void PermutohedralLattice::sliceAs(float* out) {
    const std::int32_t d = D > 0 ? D : this->d;
    const std::int32_t vd = VD > 0 ? VD : this->vd;
    const float* values = hashTable.values.get();
    if constexpr (VD == 4) {
        Float4 sum{};
#pragma GCC unroll 8
        for (std::int32_t r = 0; r <= d; ++r) {
            const ReplayEntry entry = replay[replayCount++];
            sum = sum + entry.weight * load4(values + entry.offset);
        }
        store4(out, sum);
    } else {
        std::fill_n(out, vd, 0.0f);
        for (std::int32_t r = 0; r <= d; ++r) {
            const ReplayEntry entry = replay[replayCount++];
            const float* v = values + entry.offset;
            for (std::int32_t c = 0; c < vd; ++c) out[c] = out[c] + entry.weight * v[c];
        }
    }
}

void PermutohedralLattice::sliceAt(const float* position, float* out) {
    embed(position);
    for (std::int32_t r = 0; r <= d; ++r) {
        vertexKey(r);
        const std::int32_t offset =
            hashTable.lookupOffset(key.get(), LatticeHashTable::hash(key.get(), d), true);
        const float* v = hashTable.values.get() + offset;
        const float weight = barycentric[r];
        for (std::int32_t c = 0; c < vd; ++c) out[c] = out[c] + weight * v[c];
    }
}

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

// True when every scaled position of `w` keeps its lattice coordinates, and
// those of the blur's neighbours, within 16 bits. An elevated coordinate is
// at most d x the largest position times the largest scale factor; the
// remainder-0 point, the correction, the simplex's vertices and the
// neighbours each move it by at most d + 1 more. A NaN fails too.
bool positionsFit(const ImageWindow& w, std::int32_t channels, const std::vector<float>& inverse, std::int32_t d) {
    const double largestScale = (1.0 / std::sqrt(2.0)) * (d + 1) * std::sqrt(2.0 / 3.0) * 1.0001;
    const double limit = (std::numeric_limits<std::int16_t>::max() - 4.0 * (d + 1)) / (d * largestScale);
    bool fit = true;
    forEachPixel(w, [&](std::int32_t x, std::int32_t y, std::int32_t t) {
        const float* p = pixelAt(w, x, y, t);
        for (std::int32_t k = 0; k < channels; ++k)
            if (!(std::fabs(static_cast<double>(p[k] * inverse[k])) <= limit)) fit = false;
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
    if (!positionsFit(splatPositions, d, inverse, d) ||
        (!replaying && !positionsFit(slicePositions, sliceChannels, inverse, d)))
        return FloatImage();
    std::vector<float> position(static_cast<std::size_t>(d));

    forEachPixel(splatPositions, [&](std::int32_t x, std::int32_t y, std::int32_t t) {
        const float* p = pixelAt(splatPositions, x, y, t);
        for (std::int32_t k = 0; k < d; ++k) position[k] = p[k] * inverse[k];
        lattice.splat(position.data(), pixelAt(splatValues, x, y, t));
    });

    lattice.blur();

    FloatImage output(slicePositions.width, slicePositions.height, slicePositions.frames, vd);
    if (replaying) {
        lattice.replayCount = 0;
        forEachPixel(output, [&](std::int32_t x, std::int32_t y, std::int32_t t) { lattice.slice(pixelAt(output, x, y, t)); });
    } else {
        std::fill(position.begin(), position.end(), 0.0f);  // missing channels count as 0
        forEachPixel(slicePositions, [&](std::int32_t x, std::int32_t y, std::int32_t t) {
            const float* p = pixelAt(slicePositions, x, y, t);
            for (std::int32_t k = 0; k < sliceChannels; ++k) position[k] = p[k] * inverse[k];
            lattice.sliceAt(position.data(), pixelAt(output, x, y, t));
        });
    }
    return output;
}
