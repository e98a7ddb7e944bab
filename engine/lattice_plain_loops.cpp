#include "engine/lattice_plain_loops.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

void plainEmbed(PermutohedralLattice& lattice, const float* position) {
    constexpr std::size_t kSlots = PermutohedralLattice::kMaxDimensions + 2;
    const std::int32_t d = lattice.d;
    const float* sf = lattice.scaleFactor.get();
    // Worked out in locals, which nothing else can alias, and stored at the end.
    float e[kSlots];
    std::int32_t g[kSlots];
    std::int32_t r32[kSlots];
    float b[kSlots] = {};  // the barycentric weights start at zero

    // Elevation onto the hyperplane whose coordinates sum to zero.
    e[d] = (static_cast<float>(-d) * position[d - 1]) * sf[d - 1];
    for (std::int32_t i = d - 1; i > 0; --i)
        e[i] = (e[i + 1] - (static_cast<float>(i) * position[i - 1]) * sf[i - 1]) +
               (static_cast<float>(i + 2) * position[i]) * sf[i];
    e[0] = e[1] + (position[0] + position[0]) * sf[0];

    // A position beyond the range (or not a number) becomes the origin.
    const float limit = PermutohedralLattice::elevatedLimit(d);
    bool inRange = true;
    for (std::int32_t i = 0; i <= d; ++i) inRange &= std::fabs(e[i]) <= limit;
    if (!inRange) {
        lattice.outOfRange = true;
        std::fill_n(e, d + 1, 0.0f);
    }

    // The nearest remainder-0 point; an exact tie goes to the lower multiple.
    const float scale = 1.0f / static_cast<float>(d + 1);
    const float dPlus1 = static_cast<float>(d + 1);
    std::int32_t sum = 0;
    for (std::int32_t i = 0; i <= d; ++i) {
        const float v = scale * e[i];
        // ceil(v) from floor(v): exact, as the coordinates are far below 2^23.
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
    for (std::int32_t i = 0; i <= d; ++i) {
        b[d - r32[i]] += scale * (e[i] - static_cast<float>(g[i]));
        b[d + 1 - r32[i]] += scale * (static_cast<float>(g[i]) - e[i]);
    }
    b[0] = b[0] + (b[d + 1] + 1.0f);

    for (std::int32_t i = 0; i <= d; ++i) {
        lattice.elevated[i] = e[i];
        lattice.greedy[i] = static_cast<std::int16_t>(g[i]);
        lattice.rank[i] = static_cast<std::int8_t>(r32[i]);
    }
    for (std::int32_t i = 0; i <= d + 1; ++i) lattice.barycentric[i] = b[i];
}

void plainSplat(PermutohedralLattice& lattice, const float* position, const float* value) {
    plainEmbed(lattice, position);
    LatticeHashTable& table = lattice.hashTable;
    for (std::int32_t r = 0; r <= lattice.d; ++r) {
        lattice.vertexKey(r);
        const std::int32_t offset = table.lookupOffset(lattice.key.get(), LatticeHashTable::hash(lattice.key.get(), lattice.d), true);
        // Taken after the lookup, which may have moved the values.
        float* target = table.values.get() + offset;
        const float weight = lattice.barycentric[r];
        for (std::int32_t c = 0; c < lattice.vd; ++c) target[c] = target[c] + weight * value[c];
        lattice.replay[lattice.replayCount++] = {offset, weight};
    }
}

void plainBlur(PermutohedralLattice& lattice) {
    LatticeHashTable& table = lattice.hashTable;
    const std::int32_t d = lattice.d, vd = lattice.vd;
    const std::size_t points = table.filled;
    if (points == 0 || vd == 0) return;  // no values to blur
    const auto width = static_cast<std::size_t>(vd);
    const std::size_t floats = points * width;
    auto first = allocateLatticeArray<std::int16_t>(static_cast<std::size_t>(d) + 1, true, lattice.arena);
    auto second = allocateLatticeArray<std::int16_t>(static_cast<std::size_t>(d) + 1, true, lattice.arena);
    auto scratch = allocateLatticeArray<float>(floats, false, lattice.arena);  // every element is written before it is read
    const auto zero = allocateLatticeArray<float>(width, true, lattice.arena);

    // Lookups without insertion leave the table's storage in place, so the
    // offsets they return address the source array directly.
    float* source = table.values.get();
    float* destination = scratch.get();
    for (std::int32_t j = 0; j <= d; ++j) {
        for (std::size_t n = 0; n < points; ++n) {
            const std::int16_t* k = table.keys.get() + n * static_cast<std::size_t>(d);
            // Along axis j every element moves by one, except element j, which
            // moves by d the other way (along the last axis all d move by one).
            for (std::int32_t i = 0; i < d; ++i) {
                first[i] = static_cast<std::int16_t>(i == j ? k[i] - d : k[i] + 1);
                second[i] = static_cast<std::int16_t>(i == j ? k[i] + d : k[i] - 1);
            }
            const std::int32_t o1 = table.lookupOffset(first.get(), LatticeHashTable::hash(first.get(), d), false);
            const std::int32_t o2 = table.lookupOffset(second.get(), LatticeHashTable::hash(second.get(), d), false);
            const float* v1 = o1 < 0 ? zero.get() : source + o1;
            const float* v2 = o2 < 0 ? zero.get() : source + o2;
            const float* here = source + n * width;
            float* out = destination + n * width;
            for (std::int32_t c = 0; c < vd; ++c) out[c] = (0.25f * v1[c] + 0.5f * here[c]) + 0.25f * v2[c];
        }
        std::swap(source, destination);
    }
    if (source != table.values.get()) std::copy_n(source, floats, table.values.get());
}

void plainSlice(PermutohedralLattice& lattice, float* out) {
    const float* values = lattice.hashTable.values.get();
    std::fill_n(out, lattice.vd, 0.0f);
    for (std::int32_t r = 0; r <= lattice.d; ++r) {
        const ReplayEntry record = lattice.replay[lattice.replayCount++];
        for (std::int32_t c = 0; c < lattice.vd; ++c) out[c] = out[c] + record.weight * values[record.offset + c];
    }
}

void plainAddVertexValues(PermutohedralLattice& lattice, float* out) {
    LatticeHashTable& table = lattice.hashTable;
    for (std::int32_t r = 0; r <= lattice.d; ++r) {
        lattice.vertexKey(r);
        const std::int32_t offset = table.lookupOffset(lattice.key.get(), LatticeHashTable::hash(lattice.key.get(), lattice.d), true);
        const float* v = table.values.get() + offset;
        const float weight = lattice.barycentric[r];
        for (std::int32_t c = 0; c < lattice.vd; ++c) out[c] = out[c] + weight * v[c];
    }
}

void plainSliceAt(PermutohedralLattice& lattice, const float* position, float* out) {
    plainEmbed(lattice, position);
    plainAddVertexValues(lattice, out);
}
