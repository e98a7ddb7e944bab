#include "engine/permutohedral_lattice.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "engine/lattice_four_point_embedding.h"
#include "engine/simd_lanes.h"

namespace {

// The single-precision value nearest to sqrt(2/3).
constexpr float kSqrtTwoThirds = 0.8164966f;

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
      hashTable(d_, vd_) {
    for (std::int32_t r = 0; r <= d; ++r)
        for (std::int32_t i = 0; i <= d; ++i)
            canonical[r * (d + 1) + i] = static_cast<std::int16_t>(i <= d - r ? r : r - (d + 1));
    const float inverseScale = static_cast<float>(d + 1) * kSqrtTwoThirds;
    for (std::int32_t i = 0; i < d; ++i)
        scaleFactor[i] = (1.0f / std::sqrt(static_cast<float>(i + 1) * static_cast<float>(i + 2))) * inverseScale;
}

// The noise filter's own sizes, d = 5 and vd = 4, run four points at a time
// in SIMD lanes; every other size runs the plain loops. Both compute every
// float with the same operations in the same order, so the results do not
// depend on the path.
void PermutohedralLattice::embed(const float* position) {
    if (d == FourPointSimplices::d)
        embedFive(position);
    else
        embedPlain(position);
}

void PermutohedralLattice::splat(const float* position, const float* value) { splatPoints(position, value, 1); }

void PermutohedralLattice::splatPoints(const float* positions, const float* values, std::int32_t count) {
    if (d == FourPointSimplices::d && vd == 4) {
        splatFive(positions, values, count);
        return;
    }
    for (std::int32_t n = 0; n < count; ++n)
        splatPlain(positions + static_cast<std::size_t>(n) * static_cast<std::size_t>(d),
                   values + static_cast<std::size_t>(n) * static_cast<std::size_t>(vd));
}

void PermutohedralLattice::embedPlain(const float* position) {
    constexpr std::size_t kSlots = kMaxDimensions + 2;
    const float* sf = scaleFactor.get();
    // Worked out in locals, which nothing else can alias, and stored at the end.
    float e[kSlots];
    std::int32_t g[kSlots];
    std::int32_t r32[kSlots];
    float b[kSlots];

    // Elevation onto the hyperplane whose coordinates sum to zero.
    e[d] = (static_cast<float>(-d) * position[d - 1]) * sf[d - 1];
    for (std::int32_t i = d - 1; i > 0; --i)
        e[i] = (e[i + 1] - (static_cast<float>(i) * position[i - 1]) * sf[i - 1]) +
               (static_cast<float>(i + 2) * position[i]) * sf[i];
    e[0] = e[1] + (position[0] + position[0]) * sf[0];

    // The nearest remainder-0 point; an exact tie goes to the lower multiple.
    const float scale = 1.0f / static_cast<float>(d + 1);
    const float dPlus1 = static_cast<float>(d + 1);
    std::int32_t sum = 0;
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
    for (std::int32_t i = 0; i <= d; ++i) {
        remainder[i] = e[i] - static_cast<float>(g[i]);
        r32[i] = 0;
    }
    for (std::int32_t i = 0; i < d; ++i)
        for (std::int32_t j = i + 1; j <= d; ++j) {
            const std::int32_t laterRanksHigher = remainder[i] >= remainder[j];  // no branch: the outcome is random
            r32[j] += laterRanksHigher;
            r32[i] += 1 - laterRanksHigher;
        }

    // Bring greedy back onto the hyperplane.
    if (sum > 0) {
        for (std::int32_t i = 0; i <= d; ++i) {
            const bool down = r32[i] >= d + 1 - sum;
            g[i] -= down ? d + 1 : 0;
            r32[i] += down ? sum - (d + 1) : sum;
        }
    } else if (sum < 0) {
        for (std::int32_t i = 0; i <= d; ++i) {
            const bool up = r32[i] < -sum;
            g[i] += up ? d + 1 : 0;
            r32[i] += up ? (d + 1) + sum : sum;
        }
    }

    // Barycentric weights of the simplex's vertices.
    for (std::int32_t i = 0; i <= d + 1; ++i) b[i] = 0.0f;
    for (std::int32_t i = 0; i <= d; ++i) {
        b[d - r32[i]] += scale * (e[i] - static_cast<float>(g[i]));
        b[d + 1 - r32[i]] += scale * (static_cast<float>(g[i]) - e[i]);
    }
    b[0] = b[0] + (b[d + 1] + 1.0f);

    for (std::int32_t i = 0; i <= d; ++i) {
        elevated[i] = e[i];
        greedy[i] = static_cast<std::int16_t>(g[i]);
        rank[i] = static_cast<std::int8_t>(r32[i]);
    }
    for (std::int32_t i = 0; i <= d + 1; ++i) barycentric[i] = b[i];
}

namespace {

// Lane `lane` of the simplices into the lattice's working arrays.
void storeLane(const FourPointSimplices& s, std::int32_t lane, float* elevated, std::int16_t* greedy, std::int8_t* rank,
               float* barycentric) {
    constexpr std::int32_t d = FourPointSimplices::d;
    for (std::int32_t i = 0; i <= d; ++i) {
        elevated[i] = s.elevated[i][lane];
        greedy[i] = static_cast<std::int16_t>(s.greedy[i][lane]);
        rank[i] = static_cast<std::int8_t>(s.rank[i][lane]);
    }
    for (std::int32_t i = 0; i <= d + 1; ++i) barycentric[i] = s.barycentric[i][lane];
}

}  // namespace

void PermutohedralLattice::embedFive(const float* position) {
    const float* const points[4] = {position, position, position, position};
    FourPointSimplices s;
    embedFourPoints(points, scaleFactor.get(), s);
    storeLane(s, 0, elevated.get(), greedy.get(), rank.get(), barycentric.get());
}

void PermutohedralLattice::vertexKey(std::int32_t r) {
    const std::int16_t* row = canonical.get() + r * (d + 1);
    for (std::int32_t i = 0; i < d; ++i) key[i] = static_cast<std::int16_t>(greedy[i] + row[rank[i]]);
}

void PermutohedralLattice::splatPlain(const float* position, const float* value) {
    embedPlain(position);
    for (std::int32_t r = 0; r <= d; ++r) {
        vertexKey(r);
        const std::int32_t offset = hashTable.lookupOffset(key.get(), LatticeHashTable::hash(key.get(), d), true);
        // Taken after the lookup, which may have moved the values.
        float* target = hashTable.values.get() + offset;
        const float weight = barycentric[r];
        for (std::int32_t c = 0; c < vd; ++c) target[c] = target[c] + weight * value[c];
        replay[replayCount++] = {offset, weight};
    }
}

void PermutohedralLattice::splatFive(const float* positions, const float* values, std::int32_t count) {
    constexpr std::int32_t W = 4, d = FourPointSimplices::d, vd = 4;
    if (count <= 0) return;
    // The next block is embedded before this one is looked up, so that the
    // lookups compare keys whose stores have long finished.
    FourPointSimplices blocks[2];
    const auto embedBlock = [&](std::int32_t first, FourPointSimplices& s) {
        const std::int32_t lanes = std::min(W, count - first);
        const float* points[W];
        for (std::int32_t lane = 0; lane < W; ++lane)
            points[lane] = positions + static_cast<std::size_t>(first + std::min(lane, lanes - 1)) * d;
        embedFourPoints(points, scaleFactor.get(), s);
        fourPointVertexKeys(s);
    };
    embedBlock(0, blocks[0]);
    for (std::int32_t first = 0, current = 0; first < count; first += W, current ^= 1) {
        if (first + W < count) embedBlock(first + W, blocks[current ^ 1]);
        const FourPointSimplices& s = blocks[current];
        const std::int32_t lanes = std::min(W, count - first);
        // A block that cannot reach the growth threshold skips its test.
        const bool room = hashTable.hasRoomFor(W * (d + 1));
        ReplayEntry* record = replay.get() + replayCount;
        for (std::int32_t lane = 0; lane < lanes; ++lane) {
            const Float4 value = loadFloat4(values + static_cast<std::size_t>(first + lane) * vd);
            for (std::int32_t r = 0; r <= d; ++r) {
                const std::int32_t offset = room ? hashTable.lookupWithinRoomAs<d>(s.keys[lane][r], s.hashes[r][lane])
                                                 : hashTable.lookupOffsetAs<d>(s.keys[lane][r], s.hashes[r][lane], true);
                float* target = hashTable.values.get() + offset;
                const float weight = s.barycentric[r][lane];
                storeFloat4(target, loadFloat4(target) + weight * value);
                *record++ = {offset, weight};
            }
        }
        replayCount += lanes * (d + 1);
        if (first + W >= count)  // the working arrays end up holding the last point, as after splat
            storeLane(s, lanes - 1, elevated.get(), greedy.get(), rank.get(), barycentric.get());
    }
}

void PermutohedralLattice::slice(float* out) { slicePoints(out, 1); }

namespace {

// Overwrites the `count` values at `out`, VD floats each (0: vd), with the
// sums of their d + 1 records, in record order.
template <std::int32_t D, std::int32_t VD>
void sliceRecords(const float* values, const ReplayEntry* record, float* out, std::size_t count, std::int32_t d_,
                  std::int32_t vd_) {
    const std::int32_t d = D > 0 ? D : d_;
    const std::int32_t vd = VD > 0 ? VD : vd_;
    for (std::size_t n = 0; n < count; ++n, record += d + 1, out += vd) {
        if constexpr (VD == 4) {
            Float4 sum{};
            for (std::int32_t r = 0; r <= d; ++r) sum = sum + record[r].weight * loadFloat4(values + record[r].offset);
            storeFloat4(out, sum);
        } else {
            std::fill_n(out, vd, 0.0f);
            for (std::int32_t r = 0; r <= d; ++r) {
                const float* v = values + record[r].offset;
                for (std::int32_t c = 0; c < vd; ++c) out[c] = out[c] + record[r].weight * v[c];
            }
        }
    }
}

}  // namespace

void PermutohedralLattice::slicePoints(float* out, std::size_t count) {
    const ReplayEntry* record = replay.get() + replayCount;
    if (d == FourPointSimplices::d && vd == 4)
        sliceRecords<FourPointSimplices::d, 4>(hashTable.values.get(), record, out, count, d, vd);
    else
        sliceRecords<0, 0>(hashTable.values.get(), record, out, count, d, vd);
    replayCount += static_cast<std::int32_t>(count) * (d + 1);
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

