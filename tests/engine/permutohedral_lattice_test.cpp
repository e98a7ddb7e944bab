/*
 * Drives the permutohedral lattice filter stage by stage and end to end. Embedding finds the
 * simplex around a position, splatting spreads a value over its d + 1 vertices and records offsets
 * and weights in the replay, blurring smooths the table's points axis by axis, and slicing gathers
 * results by walking the replay. The tests set replayCount back to 0 between splatting and
 * slicing, while sliceAt embeds afresh and leaves the replay alone. Specialised code is compared
 * with plain loops or general sizes, largely byte for byte, and later tests make allocations fail.
 */
#include "engine/permutohedral_lattice.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <exception>
#include <new>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "engine/lattice_arena.h"
#include "engine/lattice_plain_loops.h"
#include "support/allocation_failure.h"

namespace {

// The key depends on the greedy and rank arrays of the latest embedding, so embed must come first.
// It is copied because the next vertexKey call writes to the same array. Only d coordinates are
// kept; the last follows from their sum being zero.
std::vector<std::int16_t> vertexKeyOf(PermutohedralLattice& lattice, std::int32_t r) {
    lattice.vertexKey(r);
    return {lattice.key.get(), lattice.key.get() + lattice.d};
}

template <typename T>
std::vector<int> asInts(const T* p, std::int32_t n) {
    // Widening to int lets arrays of any integer type be compared with one kind of vector and
    // printed as numbers. The caller must pass an n that the array really holds.
    return std::vector<int>(p, p + n);
}

// The values of the lattice point with `key`, or null.
const float* pointValues(PermutohedralLattice& lattice, std::vector<std::int16_t> key) {
    // Looking up without insertion keeps the check from creating the point it asks about.
    return lattice.hashTable.lookup(key.data(), false);
}

ImageWindow packedWindow(std::vector<float>& samples, std::int32_t width, std::int32_t height, std::int32_t channels) {
    // The window borrows the vector's storage, so the vector must outlive it and must not be
    // resized while it is in use. Rows follow each other without padding: the row stride is
    // channels * width floats.
    return {width, height, 1, channels, channels, channels * width, channels * width * height, samples.data()};
}

TEST(PermutohedralLattice, ConstructorFillsCanonicalSimplexAndScaleFactors) {
    const PermutohedralLattice lattice(5, 4, 10);
    // Row r holds d + 1 - r entries of r followed by r entries of r - (d + 1), which makes each
    // row sum to zero. Row 2 is four times 2 and twice -4. Adding a row to the remainder-0 point
    // therefore stays on the lattice's plane.
    const int rows[6][6] = {{0, 0, 0, 0, 0, 0},  {1, 1, 1, 1, 1, -5},   {2, 2, 2, 2, -4, -4},
                            {3, 3, 3, -3, -3, -3}, {4, 4, -2, -2, -2, -2}, {5, -1, -1, -1, -1, -1}};
    for (int r = 0; r < 6; ++r)
        for (int i = 0; i < 6; ++i) EXPECT_EQ(lattice.canonical[r * 6 + i], rows[r][i]) << r << "," << i;
    for (int i = 0; i < 5; ++i) {
        // The exact comparison repeats the float operations in a fixed order, while the next line
        // checks the formula itself in double precision. For i = 0 the factor is 6 * 0.8165 /
        // sqrt(2) = 3.4641.
        const float expected = (1.0f / std::sqrt(static_cast<float>(i + 1) * static_cast<float>(i + 2))) * (6.0f * 0.8164966f);
        EXPECT_EQ(lattice.scaleFactor[i], expected);
        EXPECT_NEAR(lattice.scaleFactor[i], 6.0 * std::sqrt(2.0 / 3.0) / std::sqrt((i + 1.0) * (i + 2.0)), 1e-5);
    }
    EXPECT_EQ(lattice.replayCount, 0);
    EXPECT_EQ(lattice.hashTable.keySize, 5);
    EXPECT_EQ(lattice.hashTable.valueSize, 4);
}

TEST(PermutohedralLattice, OriginSplatsIntoVertexZeroAndCreatesAllSix) {
    PermutohedralLattice lattice(5, 2, 1);
    const float origin[5] = {0, 0, 0, 0, 0};
    lattice.embed(origin);
    EXPECT_EQ(asInts(lattice.greedy.get(), 6), (std::vector<int>{0, 0, 0, 0, 0, 0}));
    // All remainders are zero here. A tie ranks the earlier coordinate first, so the ranks are
    // simply the indices.
    EXPECT_EQ(asInts(lattice.rank.get(), 6), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    const std::vector<float> weights(lattice.barycentric.get(), lattice.barycentric.get() + 6);
    EXPECT_EQ(weights, (std::vector<float>{1, 0, 0, 0, 0, 0}));
    const std::vector<std::vector<std::int16_t>> keys = {
        {0, 0, 0, 0, 0}, {1, 1, 1, 1, 1}, {2, 2, 2, 2, -4}, {3, 3, 3, -3, -3}, {4, 4, -2, -2, -2}, {5, -1, -1, -1, -1}};
    for (int r = 0; r < 6; ++r) EXPECT_EQ(vertexKeyOf(lattice, r), keys[r]) << "vertex " << r;

    const float value[2] = {0.5f, 1.0f};
    lattice.splat(origin, value);
    EXPECT_EQ(lattice.hashTable.filled, 6u);
    EXPECT_EQ(pointValues(lattice, keys[0])[0], 0.5f);
    EXPECT_EQ(pointValues(lattice, keys[0])[1], 1.0f);
    // Vertices of weight zero are entered in the table as well. Blurring relies on this, since it
    // creates no points and can spread values only to those already there.
    for (int r = 1; r < 6; ++r) {
        ASSERT_NE(pointValues(lattice, keys[r]), nullptr) << r;
        EXPECT_EQ(pointValues(lattice, keys[r])[1], 0.0f);
    }
}

TEST(PermutohedralLattice, WorkedExampleInFiveDimensions) {
    PermutohedralLattice lattice(5, 1, 1);
    const float position[5] = {0.2f, 0.4f, 0.6f, 0.8f, 1.0f};
    lattice.embed(position);
    // The six coordinates sum to zero. The last is -5 times the scaled last position: -5 * 1.0 *
    // 0.8944 = -4.4721, and the first is the sum of all five scaled positions.
    const double elevated[6] = {4.1121, 2.7265, 1.0193, -0.7748, -2.6110, -4.4721};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(lattice.elevated[i], elevated[i], 1e-4) << i;
    // Each coordinate goes to the nearest multiple of 6: 4.1121 to 6, 2.7265 to 0 and -4.4721 to
    // -6. The multiples already sum to zero, so none needs to be moved.
    EXPECT_EQ(asInts(lattice.greedy.get(), 6), (std::vector<int>{6, 0, 0, 0, 0, -6}));
    // Ranks order the remainders from largest to smallest. 2.7265 at index 1 has rank 0, -4.4721 +
    // 6 = 1.5279 at index 5 has rank 1, and -2.6110 at index 4 has rank 5.
    EXPECT_EQ(asInts(lattice.rank.get(), 6), (std::vector<int>{4, 0, 2, 3, 5, 1}));
    // A weight is the gap between remainders of neighbouring ranks, divided by 6. Weight 1 is
    // (-1.8879 + 2.6110) / 6 = 0.1205, and weight 0 closes the circle: 1 + (-2.6110 - 2.7265) / 6
    // = 0.1104.
    const double weights[6] = {0.1104, 0.1205, 0.1855, 0.2990, 0.0848, 0.1998};
    for (int r = 0; r < 6; ++r) EXPECT_NEAR(lattice.barycentric[r], weights[r], 1e-4) << r;
    // Vertex r adds to each remainder-0 coordinate the entry of canonical row r at that
    // coordinate's rank. For vertex 1 the first becomes 6 + 1 = 7, and the fifth, whose rank is 5,
    // becomes 0 - 5 = -5.
    const std::vector<std::vector<std::int16_t>> keys = {
        {6, 0, 0, 0, 0}, {7, 1, 1, 1, -5}, {2, 2, 2, 2, -4}, {3, 3, 3, -3, -3}, {4, 4, -2, -2, -2}, {5, 5, -1, -1, -1}};
    for (int r = 0; r < 6; ++r) EXPECT_EQ(vertexKeyOf(lattice, r), keys[r]) << "vertex " << r;

    const float value = 2.0f;
    lattice.splat(position, &value);
    for (int r = 0; r < 6; ++r) {
        EXPECT_EQ(lattice.replay[r].offset, r);  // six new points, in vertex order
        EXPECT_EQ(lattice.replay[r].weight, lattice.barycentric[r]);
        EXPECT_EQ(pointValues(lattice, keys[r])[0], lattice.barycentric[r] * 2.0f);
    }
}

TEST(PermutohedralLattice, WorkedExampleInOneDimension) {
    PermutohedralLattice lattice(1, 1, 1);
    const float position = 0.5f;
    lattice.embed(&position);
    // The scale factor is 2 * 0.8165 / sqrt(2) = 1.1547, so 0.5 elevates to 0.5774 and its
    // negative. The remainders lie 1.1547 apart; half of that is the weight of vertex 1, and
    // vertex 0 gets the rest, 0.4226.
    EXPECT_NEAR(lattice.elevated[0], 0.5774, 1e-4);
    EXPECT_NEAR(lattice.elevated[1], -0.5774, 1e-4);
    EXPECT_EQ(asInts(lattice.greedy.get(), 2), (std::vector<int>{0, 0}));
    EXPECT_EQ(asInts(lattice.rank.get(), 2), (std::vector<int>{0, 1}));
    EXPECT_NEAR(lattice.barycentric[0], 0.4226, 1e-4);
    EXPECT_NEAR(lattice.barycentric[1], 0.5774, 1e-4);
    EXPECT_EQ(vertexKeyOf(lattice, 0), (std::vector<std::int16_t>{0}));
    EXPECT_EQ(vertexKeyOf(lattice, 1), (std::vector<std::int16_t>{1}));
}

TEST(PermutohedralLattice, HalfwayElevationLandsOnTheLatticePoint) {
    // d = 1 with elevated exactly (1, -1): halfway between the multiples of 2
    // on both coordinates, with equal remainders.
    PermutohedralLattice lattice(1, 1, 1);
    // The rounded reciprocal need not multiply back to exactly 1. The loop moves to the
    // neighbouring float on the side that corrects the product, for at most 20 steps, and the
    // assertion after it stops the test if no such float was met.
    float position = 1.0f / lattice.scaleFactor[0];
    for (int step = 0; step < 20 && position * lattice.scaleFactor[0] != 1.0f; ++step)
        position = std::nextafter(position, position * lattice.scaleFactor[0] < 1.0f ? 2.0f : 0.0f);
    ASSERT_EQ(position * lattice.scaleFactor[0], 1.0f);
    lattice.embed(&position);
    ASSERT_EQ(lattice.elevated[0], 1.0f);
    ASSERT_EQ(lattice.elevated[1], -1.0f);
    // Ties round down, so 1 goes to 0 and -1 to -2. Both remainders are 1 and the multiples sum to
    // -2, one step of 2 too low. The coordinate of rank 0 moves up to 2, and the ranks turn from
    // {0, 1} into {1, 0}.
    EXPECT_EQ(asInts(lattice.greedy.get(), 2), (std::vector<int>{2, -2}));
    EXPECT_EQ(asInts(lattice.rank.get(), 2), (std::vector<int>{1, 0}));
    EXPECT_EQ(lattice.barycentric[0], 0.0f);
    EXPECT_EQ(lattice.barycentric[1], 1.0f);
    EXPECT_EQ(vertexKeyOf(lattice, 0), (std::vector<std::int16_t>{2}));
    EXPECT_EQ(vertexKeyOf(lattice, 1), (std::vector<std::int16_t>{1}));
}

// The remainder-0 point, ranks and weights worked out from the elevated
// position with the library's floor, step by step as written.
struct Simplex {
    std::vector<int> greedy, rank;
    // Holds d + 2 elements, one more than there are vertices: the last collects the share of rank
    // 0 until it is folded into the first.
    std::vector<float> barycentric;
};

Simplex referenceSimplex(const float* e, std::int32_t d) {
    const float scale = 1.0f / static_cast<float>(d + 1), dPlus1 = static_cast<float>(d + 1);
    std::vector<int> g(d + 1), r(d + 1, 0);
    int sum = 0;
    for (int i = 0; i <= d; ++i) {
        const float v = scale * e[i];
        const float up = dPlus1 * std::ceil(v), down = dPlus1 * std::floor(v);
        // The strict comparison sends a coordinate halfway between two multiples down. Using <=
        // would give another simplex for such positions.
        const int nearest = static_cast<int>((up - e[i]) < (e[i] - down) ? up : down);
        g[i] = static_cast<std::int16_t>(nearest);
        sum += nearest;
    }
    // Exact, because every term is a multiple of d + 1. The result is the number of coordinates
    // that must move by one multiple for the sum to be zero.
    sum /= d + 1;
    for (int i = 0; i < d; ++i)
        for (int j = i + 1; j <= d; ++j) {
            // Each pair raises the rank of the smaller remainder, so a rank counts the remainders
            // ahead of it. On a tie the later index is raised, which keeps the ranks a
            // permutation.
            const float ri = e[i] - static_cast<float>(g[i]), rj = e[j] - static_cast<float>(g[j]);
            if (ri >= rj)
                ++r[j];
            else
                ++r[i];
        }
    for (int i = 0; i <= d; ++i) {
        // With a positive sum too many coordinates were rounded up, so those with the smallest
        // remainders step down by d + 1. In five dimensions with sum 2 these are ranks 4 and 5,
        // which become 0 and 1 while the others go up by 2. The next branch does the mirror image
        // for a negative sum.
        if (sum > 0 && r[i] >= d + 1 - sum) {
            g[i] -= d + 1;
            r[i] += sum - (d + 1);
        } else if (sum < 0 && r[i] < -sum) {
            g[i] += d + 1;
            r[i] += d + 1 + sum;
        } else {
            r[i] += sum;
        }
    }
    std::vector<float> b(d + 2, 0.0f);
    for (int i = 0; i <= d; ++i) {
        b[d - r[i]] += scale * (e[i] - static_cast<float>(g[i]));
        b[d + 1 - r[i]] += scale * (static_cast<float>(g[i]) - e[i]);
    }
    // The grouping is part of the expected result: the test compares bytes, and adding in another
    // order could change the last bit.
    b[0] = b[0] + (b[d + 1] + 1.0f);
    return {g, r, b};
}

TEST(PermutohedralLattice, EmbeddingMatchesTheLibraryFloorOnBothSidesOfZero) {
    // Negative and positive positions, whole numbers among them, so that
    // elevated coordinates fall on, just beside and between multiples of d + 1.
    std::mt19937 random(31);
    // The seed is constant, so a failing point number can be found again by running the same
    // build.
    std::uniform_real_distribution<float> coordinate(-60.0f, 60.0f);
    for (const std::int32_t d : {1, 2, 5, 7}) {
        PermutohedralLattice lattice(d, 1, 1);
        std::vector<float> position(d);
        for (int n = 0; n < 4000; ++n) {
            // One point in four has whole-number coordinates and another has its first coordinate
            // at 0, so that ties and exact multiples turn up which random floats would rarely hit.
            for (float& p : position) p = n % 4 == 0 ? std::round(coordinate(random)) : coordinate(random);
            if (n % 4 == 1) position[0] = 0.0f;
            lattice.embed(position.data());
            // The reference starts from the lattice's own elevated coordinates. This test thus
            // covers rounding, ranking and weights, while the worked examples check the elevation.
            const Simplex expected = referenceSimplex(lattice.elevated.get(), d);
            ASSERT_EQ(asInts(lattice.greedy.get(), d + 1), expected.greedy) << "d " << d << " point " << n;
            ASSERT_EQ(asInts(lattice.rank.get(), d + 1), expected.rank) << "d " << d << " point " << n;
            // Comparing bytes also tells 0.0 from -0.0, and d + 2 elements take in the collecting
            // element at the end.
            ASSERT_EQ(std::memcmp(lattice.barycentric.get(), expected.barycentric.data(), sizeof(float) * (d + 2)), 0)
                << "d " << d << " point " << n;
        }
    }
}

TEST(PermutohedralLattice, WeightsFormAPartitionOfUnity) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-40.0f, 40.0f);
    for (const std::int32_t d : {1, 2, 3, 5, 8, 16}) {
        PermutohedralLattice lattice(d, 1, 1);
        std::vector<float> position(static_cast<std::size_t>(d));
        for (int trial = 0; trial < 500; ++trial) {
            for (float& p : position) p = coordinate(random);
            lattice.embed(position.data());
            float sum = 0.0f;
            std::vector<bool> seen(static_cast<std::size_t>(d) + 1, false);
            for (std::int32_t r = 0; r <= d; ++r) {
                sum += lattice.barycentric[r];
                // A weight that is zero in exact arithmetic can come out slightly negative after
                // rounding, so the bounds allow 1e-5 on either side.
                ASSERT_GE(lattice.barycentric[r], -1e-5f) << "d " << d;
                ASSERT_LE(lattice.barycentric[r], 1.0f + 1e-5f) << "d " << d;
                ASSERT_GE(lattice.rank[r], 0);
                ASSERT_LE(lattice.rank[r], d);
                // With d + 1 ranks in the range 0 to d, finding every value marked proves that
                // none occurs twice. A repeated rank would make two coordinates take the same
                // canonical entry.
                seen[static_cast<std::size_t>(lattice.rank[r])] = true;
            }
            ASSERT_NEAR(sum, 1.0f, 1e-5f) << "d " << d;
            for (std::int32_t r = 0; r <= d; ++r) ASSERT_TRUE(seen[static_cast<std::size_t>(r)]) << "ranks not a permutation";
            int greedySum = 0;
            for (std::int32_t i = 0; i <= d; ++i) {
                greedySum += lattice.greedy[i];
                ASSERT_EQ(((lattice.greedy[i] % (d + 1)) + (d + 1)) % (d + 1), 0);
            }
            // A zero sum puts the remainder-0 point on the lattice's plane. Keys leave out the
            // last coordinate on that assumption.
            ASSERT_EQ(greedySum, 0);
        }
    }
}

TEST(PermutohedralLattice, BlurOfOnePointInOneDimension) {
    PermutohedralLattice lattice(1, 1, 1);
    const float origin = 0.0f, value = 1.0f;
    lattice.splat(&origin, &value);
    ASSERT_EQ(lattice.hashTable.filled, 2u);
    EXPECT_EQ(pointValues(lattice, {0})[0], 1.0f);
    EXPECT_EQ(pointValues(lattice, {1})[0], 0.0f);
    lattice.blur();
    // Axis 0 gives 0.5 and 0.25, axis 1 then 0.3125 and 0.25; the missing
    // neighbours count as zero, so the total is not preserved.
    EXPECT_EQ(pointValues(lattice, {0})[0], 0.3125f);
    // A blur step takes half of a point's own value and a quarter of each neighbour's, all as they
    // were before that axis. Point 1 gets 0.5 * 0.25 + 0.25 * 0.5 = 0.25; using the new value of
    // point 0, 0.3125, would give 0.203.
    EXPECT_EQ(pointValues(lattice, {1})[0], 0.25f);
    EXPECT_EQ(lattice.hashTable.filled, 2u);
    // Splatting left the count after its two entries. Slicing reads from the count onwards, so it
    // has to be set back first.
    lattice.replayCount = 0;
    // A start value of 99 would show in the result if slice added to its output, as sliceAt does,
    // instead of overwriting it.
    float out = 99.0f;
    lattice.slice(&out);
    EXPECT_EQ(out, 0.3125f);
    EXPECT_EQ(lattice.replayCount, 2);
}

TEST(PermutohedralLattice, SinglePointInFiveDimensionsThroughTheFilter) {
    std::vector<float> positions(5, 0.0f), values{0.5f, 1.0f};
    const ImageWindow p = packedWindow(positions, 1, 1, 5);
    const FloatImage out = latticeFilter(p, p, packedWindow(values, 1, 1, 2), std::vector<float>(5, 1.0f), 4);
    ASSERT_EQ(out.channels, 2);
    ASSERT_EQ(out.width, 1);
    // Six axes at one half each leave 1/64 of the value at the origin. One more share steps along
    // the negative side of each axis through vertices 5, 4, 3, 2 and 1 and back to the origin, at
    // one quarter each: 1/4096. Together that is 65/4096, times the value 0.5.
    EXPECT_EQ(out.data[0], 65.0f / 8192.0f);
    EXPECT_EQ(out.data[1], 65.0f / 4096.0f);
    EXPECT_EQ(out.data[0] / out.data[1], 0.5f);
}

TEST(PermutohedralLattice, BlurWithNoPointsChangesNothing) {
    PermutohedralLattice lattice(5, 4, 0);
    lattice.blur();
    EXPECT_EQ(lattice.hashTable.filled, 0u);
    EXPECT_EQ(lattice.hashTable.capacity, 32768u);
    for (int i = 0; i < 4 * 16384; ++i) ASSERT_EQ(lattice.hashTable.values[i], 0.0f);
}

TEST(PermutohedralLattice, BlurOfATableAtTheGrowthThresholdDoesNotGrowIt) {
    PermutohedralLattice lattice(2, 1, 0);
    for (std::int16_t a = 0; lattice.hashTable.filled < 16383; ++a)
        for (std::int16_t b = 0; b < 128 && lattice.hashTable.filled < 16383; ++b) {
            // Keys that are multiples of 3 are remainder-0 points, and a step along any axis
            // changes the coordinates by 1 or 2. No neighbour is therefore stored, every neighbour
            // lookup misses, and a lookup that inserted would double the table at this fill level.
            const std::int16_t key[2] = {static_cast<std::int16_t>(3 * a), static_cast<std::int16_t>(3 * b)};
            lattice.hashTable.lookup(key, true)[0] = 1.0f;
        }
    lattice.blur();
    EXPECT_EQ(lattice.hashTable.capacity, 32768u);
    EXPECT_EQ(lattice.hashTable.filled, 16383u);
}

TEST(PermutohedralLattice, ReplayRecordsEveryVertexAndSlicingReadsThemBack) {
    constexpr int n = 7;
    PermutohedralLattice lattice(3, 2, n);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> coordinate(0.0f, 3.0f);
    std::vector<std::array<float, 3>> positions(n);
    for (auto& p : positions) {
        for (float& c : p) c = coordinate(random);
        const float value[2] = {p[0], 1.0f};
        lattice.splat(p.data(), value);
    }
    // Each splat records one entry per vertex, four in three dimensions, so seven points leave 28.
    EXPECT_EQ(lattice.replayCount, n * 4);
    for (int i = 0; i < n * 4; ++i) EXPECT_EQ(lattice.replay[i].offset % 2, 0);
    lattice.blur();
    lattice.replayCount = 0;
    for (int i = 0; i < n; ++i) {
        // The start values differ because slice overwrites its output, whereas sliceAt adds to it
        // and needs zeros for the two results to be comparable.
        float replayed[2] = {-1.0f, -1.0f}, embedded[2] = {0.0f, 0.0f};
        lattice.slice(replayed);
        lattice.sliceAt(positions[i].data(), embedded);
        EXPECT_EQ(replayed[0], embedded[0]) << i;
        EXPECT_EQ(replayed[1], embedded[1]) << i;
        EXPECT_GT(replayed[1], 0.0f);
    }
    // Seven slices of four entries account for the whole count, so the calls of sliceAt in between
    // did not advance it.
    EXPECT_EQ(lattice.replayCount, n * 4);
}

TEST(PermutohedralLattice, SliceAtAddsIntoItsOutput) {
    PermutohedralLattice lattice(1, 1, 1);
    const float origin = 0.0f, value = 1.0f;
    lattice.splat(&origin, &value);
    lattice.blur();
    float out = 1.0f;
    lattice.sliceAt(&origin, &out);
    EXPECT_EQ(out, 1.3125f);
    EXPECT_EQ(lattice.replayCount, 2);
}

// A 16 x 12 picture with a colour edge, 5 position channels (colour, x, y)
// and its colour plus a weight as values.
struct Scene {
    // The windows point into these vectors, so a Scene must live as long as any window made from
    // it.
    std::vector<float> positions, values;
    static constexpr int w = 16, h = 12;
    Scene() {
        std::mt19937 random(11);
        std::normal_distribution<float> noise(0.0f, 0.05f);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const float base = x < w / 2 ? 0.2f : 0.8f;
                const float rgb[3] = {base + noise(random), base * 0.5f + noise(random), 0.4f + noise(random)};
                // Dividing by 0.1 puts the two red levels 6 units apart, while neighbouring pixels
                // are half a unit apart in x or y. Pixels on the same side thus share lattice
                // points and those across the edge hardly affect each other.
                positions.insert(positions.end(), {rgb[0] / 0.1f, rgb[1] / 0.1f, rgb[2] / 0.1f, x / 2.0f, y / 2.0f});
                // The fourth value of 1 goes through the same filtering as the colours. Its result
                // is the total weight, by which a caller divides to normalise.
                values.insert(values.end(), {rgb[0], rgb[1], rgb[2], 1.0f});
            }
    }
    ImageWindow positionWindow() { return packedWindow(positions, w, h, 5); }
    ImageWindow valueWindow() { return packedWindow(values, w, h, 4); }
};

TEST(LatticeFilter, SlicingElsewhereMatchesReplayBitForBit) {
    Scene scene;
    // The copy has the same contents at another address, so the filter does not see the splatted
    // image again and embeds each slice position instead of using the replay.
    std::vector<float> copy = scene.positions;
    const std::vector<float> ones(5, 1.0f);
    const FloatImage replayed = latticeFilter(scene.positionWindow(), scene.positionWindow(), scene.valueWindow(), ones, 4);
    const FloatImage embedded = latticeFilter(packedWindow(copy, Scene::w, Scene::h, 5), scene.positionWindow(),
                                              scene.valueWindow(), ones, 4);
    ASSERT_EQ(replayed.width, Scene::w);
    ASSERT_EQ(replayed.height, Scene::h);
    ASSERT_EQ(replayed.channels, 4);
    EXPECT_EQ(std::memcmp(replayed.data, embedded.data, sizeof(float) * Scene::w * Scene::h * 4), 0);
}

TEST(LatticeFilter, NormalisedResultReducesNoiseWithoutCrossingTheEdge) {
    Scene scene;
    const FloatImage out =
        latticeFilter(scene.positionWindow(), scene.positionWindow(), scene.valueWindow(), std::vector<float>(5, 1.0f), 4);
    double before = 0.0, after = 0.0;
    for (int y = 0; y < Scene::h; ++y)
        for (int x = 0; x < Scene::w; ++x) {
            const float level = x < Scene::w / 2 ? 0.2f : 0.8f;
            const float* o = out.data + (y * Scene::w + x) * 4;
            ASSERT_GT(o[3], 0.0f);
            // The blur does not preserve totals, so the red sum means something only relative to
            // the weight filtered along with it.
            const float red = o[0] / o[3];
            EXPECT_NEAR(red, level, 0.15f) << x << "," << y;  // the other side is 0.6 away
            const float raw = scene.values[(y * Scene::w + x) * 4];
            before += (raw - level) * (raw - level);
            after += (red - level) * (red - level);
        }
    // Both sums are squared distances from the clean level over all pixels. Filtering has to
    // remove more than 40 percent of the error, not merely keep the colours near their side.
    EXPECT_LT(after, 0.6 * before);
}

TEST(LatticeFilter, ScalesPositionsByTheStandardDeviations) {
    Scene scene;
    std::vector<float> halved = scene.positions;
    // Halving a float is exact, as is dividing it by a deviation of 2. Both runs therefore see
    // identical scaled positions and can be compared by bytes.
    for (float& p : halved) p *= 0.5f;
    const FloatImage scaled = latticeFilter(scene.positionWindow(), scene.positionWindow(), scene.valueWindow(),
                                            std::vector<float>(5, 2.0f), 4);
    const ImageWindow h = packedWindow(halved, Scene::w, Scene::h, 5);
    const FloatImage direct = latticeFilter(h, h, scene.valueWindow(), std::vector<float>(5, 1.0f), 4);
    EXPECT_EQ(std::memcmp(scaled.data, direct.data, sizeof(float) * Scene::w * Scene::h * 4), 0);
}

TEST(LatticeFilter, StridedWindowsAreWalkedByRowStride) {
    Scene scene;
    // The same scene inside wider rows with padding after each.
    constexpr int pad = 3;
    std::vector<float> positions, values;
    for (int y = 0; y < Scene::h; ++y) {
        positions.insert(positions.end(), scene.positions.begin() + y * Scene::w * 5, scene.positions.begin() + (y + 1) * Scene::w * 5);
        // A padding position of 1e4 in every channel lies beyond the lattice's range, and the
        // value padding is -1e4. If the filter walked into either, the result would be refused or
        // visibly changed.
        positions.insert(positions.end(), pad * 5, 1e4f);
        values.insert(values.end(), scene.values.begin() + y * Scene::w * 4, scene.values.begin() + (y + 1) * Scene::w * 4);
        values.insert(values.end(), pad * 4, -1e4f);
    }
    // The row stride counts floats, padding included: (16 + 3) * 5 = 95 for positions and 76 for
    // values. The width stays 16, so the padding is not part of the picture.
    const ImageWindow p{Scene::w, Scene::h, 1, 5, 5, (Scene::w + pad) * 5, 0, positions.data()};
    const ImageWindow v{Scene::w, Scene::h, 1, 4, 4, (Scene::w + pad) * 4, 0, values.data()};
    const std::vector<float> ones(5, 1.0f);
    const FloatImage strided = latticeFilter(p, p, v, ones, 4);
    const FloatImage packed = latticeFilter(scene.positionWindow(), scene.positionWindow(), scene.valueWindow(), ones, 4);
    EXPECT_EQ(std::memcmp(strided.data, packed.data, sizeof(float) * Scene::w * Scene::h * 4), 0);
}

TEST(LatticeFilter, OtherMethodsReturnTheEmptyImageWithoutFiltering) {
    Scene scene;
    for (const std::int32_t method : {0, 1, 2, 3, 5, -4}) {
        allocation_failure::count();
        const FloatImage out =
            latticeFilter(scene.positionWindow(), scene.positionWindow(), scene.valueWindow(), std::vector<float>(5, 1.0f), method);
        // The vector of deviations made for the call is counted too, so the bound cannot be zero.
        // A lattice would need many more allocations or a chunk of the arena.
        EXPECT_LE(allocation_failure::allocations(), 2u) << "a lattice was built for method " << method;
        allocation_failure::disarm();
        EXPECT_EQ(out.data, nullptr);
        EXPECT_EQ(out.refCount, nullptr);
        EXPECT_EQ(out.width, 0);
        EXPECT_EQ(out.channels, 0);
    }
}

TEST(LatticeFilter, ArgumentsThatDoNotFitGiveTheEmptyImage) {
    Scene scene;
    ImageWindow smallValues = scene.valueWindow();
    smallValues.height = Scene::h - 1;
    ImageWindow noPositions = scene.positionWindow();
    noPositions.channels = 0;
    struct Case {
        const char* what;
        ImageWindow positions, values;
        std::size_t stdDevs;
    };
    const Case cases[] = {
        {"value image smaller than the positions", scene.positionWindow(), smallValues, 5},
        {"fewer standard deviations than position channels", scene.positionWindow(), scene.valueWindow(), 4},
        {"no position channels", noPositions, scene.valueWindow(), 5},
    };
    for (const Case& c : cases) {
        // Arguments that do not fit are answered with an image whose data is null, not with an
        // exception, so a caller has to test for it.
        const FloatImage out = latticeFilter(c.positions, c.positions, c.values, std::vector<float>(c.stdDevs, 1.0f), 4);
        EXPECT_EQ(out.data, nullptr) << c.what;
    }
}

TEST(LatticeFilter, PositionsBeyondTheLatticeRangeAreRefused) {
    struct Case {
        float coordinate;
        bool filtered;
    };
    // 7000 in channel 2 elevates to about 29,700 (channel 4: 31,300); 8000
    // carries the simplex out of 16 bits.
    const Case cases[] = {{1800.0f, true},  {-1800.0f, true}, {7000.0f, true},   {-7000.0f, true},
                          {8000.0f, false}, {-1e9f, false},   {INFINITY, false}, {NAN, false}};
    // Infinity and NaN are among the cases because a range check has to refuse them too. NaN
    // compares false with any limit, so a test that only asks whether the magnitude is above the
    // limit would let it through.
    for (const Case& c : cases) {
        // One odd position among ordinary ones, splatted ...
        std::vector<float> positions(4 * 5, 0.5f), values(4 * 2, 1.0f);
        // Element 7 is channel 2 of the second pixel, which gives the elevations worked out above.
        // The probe further down uses the same channel.
        positions[7] = c.coordinate;
        const ImageWindow p = packedWindow(positions, 4, 1, 5);
        const FloatImage splatted = latticeFilter(p, p, packedWindow(values, 4, 1, 2), std::vector<float>(5, 1.0f), 4);
        EXPECT_EQ(splatted.data != nullptr, c.filtered) << c.coordinate;
        // ... or only sliced at.
        std::vector<float> plain(4 * 5, 0.5f), probe(5, 0.5f);
        probe[2] = c.coordinate;
        const FloatImage sliced = latticeFilter(packedWindow(probe, 1, 1, 5), packedWindow(plain, 4, 1, 5),
                                                packedWindow(values, 4, 1, 2), std::vector<float>(5, 1.0f), 4);
        EXPECT_EQ(sliced.data != nullptr, c.filtered) << c.coordinate;
    }
    // The odd coordinate last in a row whose length is not a multiple of four.
    for (const Case& c : cases) {
        std::vector<float> positions(3 * 5, 0.5f), values(3 * 2, 1.0f);
        // The last of 15 floats is channel 4 of the third pixel. Taken in groups of four, three
        // floats are left over, and the range check has to reach them too. Here 7000 elevates to
        // about 31,300 and 8000 to about 35,800.
        positions.back() = c.coordinate;
        const ImageWindow p = packedWindow(positions, 3, 1, 5);
        const FloatImage splatted = latticeFilter(p, p, packedWindow(values, 3, 1, 2), std::vector<float>(5, 1.0f), 4);
        EXPECT_EQ(splatted.data != nullptr, c.filtered) << c.coordinate;
    }
    // The limit holds for the scaled positions: 5000 in every channel does
    // not fit, 5000 over a deviation of 4 does.
    std::vector<float> positions(5, 5000.0f), values(2, 1.0f);
    const ImageWindow p = packedWindow(positions, 1, 1, 5);
    EXPECT_EQ(latticeFilter(p, p, packedWindow(values, 1, 1, 2), std::vector<float>(5, 1.0f), 4).data, nullptr);
    const FloatImage scaled = latticeFilter(p, p, packedWindow(values, 1, 1, 2), std::vector<float>(5, 4.0f), 4);
    ASSERT_NE(scaled.data, nullptr);
    EXPECT_EQ(scaled.data[0], scaled.data[1]);
}

// The largest magnitude of a position whose last channel alone is not zero
// that the lattice takes: its elevated coordinate d is the largest.
float largestPositionInRange(std::int32_t d) {
    // With the other channels zero, the last elevated coordinate is -d times the scaled last
    // channel. Solving for the limit gives a first guess that rounding may leave a few floats off
    // on either side, so it is walked down until it fits and then up while the next float still
    // fits.
    PermutohedralLattice lattice(d, 1, 1);
    const float limit = PermutohedralLattice::elevatedLimit(d);
    std::vector<float> position(static_cast<std::size_t>(d), 0.0f);
    const auto elevatedLast = [&](float p) {
        position.back() = p;
        lattice.embed(position.data());
        return std::fabs(lattice.elevated[d]);
    };
    float p = limit / (static_cast<float>(d) * lattice.scaleFactor[d - 1]);
    lattice.outOfRange = false;
    // The embedding runs first and may raise outOfRange, which is read afterwards. The flag is
    // cleared by hand before the next attempt, so a refusal of an earlier candidate does not count
    // against a later one.
    while (elevatedLast(p) > limit || lattice.outOfRange) {
        p = std::nextafter(p, 0.0f);
        lattice.outOfRange = false;
    }
    while (elevatedLast(std::nextafter(p, 1e9f)) <= limit && !lattice.outOfRange) p = std::nextafter(p, 1e9f);
    return p;
}

TEST(LatticeFilter, PositionsAreFilteredUpToTheLimitOfTheLatticeRange) {
    // d = 5 runs in lanes, d = 3 in the plain loops. Four pixels, the odd
    // one splatted or only sliced at.
    for (const std::int32_t d : {5, 3}) {
        const float inside = largestPositionInRange(d);
        // The two positions are neighbouring floats, so the switch from filtered to refused is
        // pinned to a single step.
        const float outside = std::nextafter(inside, 1e9f);
        for (const float sign : {1.0f, -1.0f})
            for (const auto& [coordinate, filtered] : {std::pair{inside, true}, std::pair{outside, false}}) {
                std::vector<float> positions(static_cast<std::size_t>(4 * d), 0.25f), values(4 * 2, 1.0f);
                // Index 2 * d - 1 is the last channel of the second pixel, the channel
                // largestPositionInRange worked with. For d = 5 it is element 9.
                positions[2 * d - 1] = sign * coordinate;
                const ImageWindow p = packedWindow(positions, 4, 1, d), v = packedWindow(values, 4, 1, 2);
                const std::vector<float> ones(static_cast<std::size_t>(d), 1.0f);
                EXPECT_EQ(latticeFilter(p, p, v, ones, 4).data != nullptr, filtered) << "d " << d << " at " << sign * coordinate;
                // The odd pixel alone forms the slice image and the splatted image has ordinary
                // positions, so here only the range check on the slicing side can refuse.
                std::vector<float> probe(positions.begin() + d, positions.begin() + 2 * d);
                std::vector<float> plain(static_cast<std::size_t>(4 * d), 0.25f);
                EXPECT_EQ(latticeFilter(packedWindow(probe, 1, 1, d), packedWindow(plain, 4, 1, d), v, ones, 4).data != nullptr,
                          filtered)
                    << "d " << d << " sliced at " << sign * coordinate;
            }
    }
}

TEST(PermutohedralLattice, SimplicesAndBlurNeighboursNearTheLimitStayInSixteenBits) {
    // Positions in every direction whose largest elevated coordinate lies
    // just inside the limit: every coordinate of every vertex (all d + 1,
    // worked out in 32 bits) lies within d of the elevated position, so
    // neither a vertex nor a blur neighbour, d further on, wraps.
    std::mt19937 random(41);
    // Floats between 16384 and 32768 are about 0.002 apart, so a margin of at least 0.05 keeps the
    // rounding of the scaled position from carrying it over the limit.
    std::uniform_real_distribution<float> direction(-1.0f, 1.0f), margin(0.05f, 1.0f);
    for (const std::int32_t d : {5, 3, 1}) {
        PermutohedralLattice lattice(d, 1, 1);
        const float limit = PermutohedralLattice::elevatedLimit(d);
        std::vector<float> position(static_cast<std::size_t>(d));
        for (int n = 0; n < 3000; ++n) {
            for (float& p : position) p = direction(random);
            lattice.embed(position.data());
            float largest = 0.0f;
            for (std::int32_t i = 0; i <= d; ++i) largest = std::max(largest, std::fabs(lattice.elevated[i]));
            // Elevation is linear, so multiplying the position by this factor multiplies its
            // largest elevated coordinate as well and brings it to the limit less the margin. The
            // second embedding then works on the scaled position.
            const float scale = (limit - margin(random)) / largest;
            for (float& p : position) p *= scale;
            lattice.embed(position.data());
            ASSERT_FALSE(lattice.outOfRange) << "d " << d << " point " << n;
            for (std::int32_t r = 0; r <= d; ++r)
                for (std::int32_t i = 0; i <= d; ++i) {
                    // Adding in int keeps a coordinate beyond 16 bits visible. The stored key
                    // would have wrapped and could look valid.
                    const int vertex = lattice.greedy[i] + lattice.canonical[r * (d + 1) + lattice.rank[i]];
                    ASSERT_LE(std::fabs(static_cast<float>(vertex) - lattice.elevated[i]), static_cast<float>(d))
                        << "d " << d << " point " << n << " vertex " << r << " coordinate " << i;
                    // A blur step changes one coordinate by d and the others by 1, so d is the
                    // furthest a neighbour can lie in any coordinate.
                    ASSERT_GE(vertex - d, -32768);
                    ASSERT_LE(vertex + d, 32767);
                }
        }
    }
}

TEST(LatticeFilter, SlicePositionsFarFromTheSplatsGiveZeros) {
    Scene scene;
    std::vector<float> far(3 * 2 * 5, 500.0f);  // another size and address: the embedding path
    const FloatImage out = latticeFilter(packedWindow(far, 3, 2, 5), scene.positionWindow(), scene.valueWindow(),
                                         std::vector<float>(5, 1.0f), 4);
    ASSERT_EQ(out.width, 3);
    ASSERT_EQ(out.height, 2);
    ASSERT_EQ(out.channels, 4);
    // A vertex missing from the table adds nothing, so the result is exactly zero. That includes
    // the weight channel, by which a caller must not divide here.
    for (int i = 0; i < 3 * 2 * 4; ++i) EXPECT_EQ(out.data[i], 0.0f) << i;
}

TEST(LatticeFilter, SlicePositionsWithFewerChannelsTakeTheEmbeddingPath) {
    Scene scene;
    // The first pixel's position without its last channel: that channel counts as 0.
    std::vector<float> fewer(scene.positions.begin(), scene.positions.begin() + 4);
    std::vector<float> full(fewer);
    full.push_back(0.0f);
    const std::vector<float> ones(5, 1.0f);
    const FloatImage a = latticeFilter(packedWindow(fewer, 1, 1, 4), scene.positionWindow(), scene.valueWindow(), ones, 4);
    const FloatImage b = latticeFilter(packedWindow(full, 1, 1, 5), scene.positionWindow(), scene.valueWindow(), ones, 4);
    ASSERT_EQ(a.channels, 4);
    EXPECT_GT(a.data[3], 0.0f);
    EXPECT_EQ(std::memcmp(a.data, b.data, 4 * sizeof(float)), 0);
}

TEST(LatticeFilter, FilteredWeightFallsWithDistanceFromAPoint) {
    std::vector<float> position{0.0f}, value{1.0f};
    std::vector<float> probes{0.0f, 0.25f, 0.5f, 1.0f, 1.5f, 2.0f, 3.0f, 6.0f};
    const FloatImage out = latticeFilter(packedWindow(probes, 8, 1, 1), packedWindow(position, 1, 1, 1),
                                         packedWindow(value, 1, 1, 1), {1.0f}, 4);
    EXPECT_EQ(out.data[0], 0.3125f);
    // Not strictly falling, since the far probes all give zero.
    for (int i = 1; i < 8; ++i) EXPECT_LE(out.data[i], out.data[i - 1]) << probes[i];
    // Position 1 elevates to 1.1547, between points 2 and 1. Point 2 was not created by the splat
    // at the origin; point 1 holds 0.25 after the blur and has weight 0.8453, which gives about
    // 0.211.
    EXPECT_GT(out.data[3], 0.0f);
    // Position 6 elevates to 6.93, between points 6 and 7. The splat made only points 0 and 1, and
    // blurring adds none, so nothing is found.
    EXPECT_EQ(out.data[7], 0.0f);
}

// Splats the scene's points and then `extra` random points far away from
// them, blurs, and returns the scene's slices.
std::vector<float> sceneSlicesWithFarPoints(int extra, std::uint32_t* capacity) {
    Scene scene;
    constexpr int n = Scene::w * Scene::h;
    PermutohedralLattice lattice(5, 4, n + extra);
    // The scene goes first so that its replay entries come first. After the count is set back to
    // 0, the first n slices are those of the scene, whatever was splatted later.
    for (int i = 0; i < n; ++i) lattice.splat(&scene.positions[i * 5], &scene.values[i * 4]);
    std::mt19937 random(5);
    // Scene coordinates stay around 10 or below, so points from 300 upwards share no vertex and no
    // blur neighbour with them. They affect the scene only through the size of the table.
    std::uniform_real_distribution<float> coordinate(300.0f, 360.0f);
    for (int i = 0; i < extra; ++i) {
        float position[5], value[4] = {1.0f, 2.0f, 3.0f, 1.0f};
        for (float& p : position) p = coordinate(random);
        lattice.splat(position, value);
    }
    lattice.blur();
    *capacity = lattice.hashTable.capacity;
    lattice.replayCount = 0;
    std::vector<float> out(n * 4);
    for (int i = 0; i < n; ++i) lattice.slice(&out[i * 4]);
    return out;
}

TEST(PermutohedralLattice, SplatBlurAndSliceMatchThePlainLoopsBitForBit) {
    // d = 5 with vd = 4 is the noise filter's own case, compiled for its
    // sizes; the others run the plain loops, and their replayed slices must
    // still match slicing afresh.
    const std::pair<std::int32_t, std::int32_t> sizes[] = {{1, 3}, {2, 3}, {5, 3}, {5, 4}};
    for (const auto& [d, vd] : sizes) {
        constexpr int n = 3000;
        std::mt19937 random(static_cast<std::uint32_t>(d));
        std::uniform_real_distribution<float> coordinate(0.0f, 12.0f);
        std::vector<float> positions(n * d), values(n * vd);
        for (float& p : positions) p = coordinate(random);
        // Runs of equal and nearby positions, as neighbouring pixels give.
        for (int i = 1; i < n; i += 3) std::copy_n(&positions[(i - 1) * d], d, &positions[i * d]);
        for (int i = 2; i < n; i += 3) positions[i * d] = positions[(i - 1) * d] + 0.05f;
        for (float& v : values) v = coordinate(random);
        PermutohedralLattice fast(d, vd, n), plain(d, vd, n);
        for (int i = 0; i < n; ++i) {
            fast.splat(&positions[i * d], &values[i * vd]);
            plainSplat(plain, &positions[i * d], &values[i * vd]);
        }
        // The byte comparisons below take their lengths from this count, so it has to agree first.
        // Equal key arrays then show that both lattices numbered their points in the same order,
        // without which the value arrays could not be compared position by position.
        ASSERT_EQ(fast.hashTable.filled, plain.hashTable.filled);
        const std::size_t floats = fast.hashTable.filled * vd;
        ASSERT_EQ(std::memcmp(fast.hashTable.keys.get(), plain.hashTable.keys.get(), fast.hashTable.filled * d * 2), 0);
        ASSERT_EQ(std::memcmp(fast.hashTable.values.get(), plain.hashTable.values.get(), floats * 4), 0) << "d " << d;
        fast.blur();
        plainBlur(plain);
        // Comparing after the splat and again after the blur tells which of the two stages caused
        // a difference.
        EXPECT_EQ(std::memcmp(fast.hashTable.values.get(), plain.hashTable.values.get(), floats * 4), 0) << "d " << d;
        fast.replayCount = 0;
        std::vector<float> out(static_cast<std::size_t>(vd));
        for (int i = 0; i < n; ++i) {
            fast.slice(out.data());
            // Every vertex embedded and looked up afresh.
            std::vector<float> expected(static_cast<std::size_t>(vd), 0.0f);
            // The plain lattice has been through the plain blur, so the expected slice uses none
            // of the specialised code, nor the recorded replay.
            plainSliceAt(plain, &positions[i * d], expected.data());
            ASSERT_EQ(std::memcmp(out.data(), expected.data(), out.size() * sizeof(float)), 0)
                << "d " << d << " vd " << vd << " point " << i;
        }
    }
}

TEST(PermutohedralLattice, SplatPointsMatchesThePlainSplatOfEachPoint) {
    // d = 5 with vd = 4 splats four points at a time; vd = 3 runs the plain
    // code one point at a time. Runs of every length the blocks can leave
    // over, and enough points for the table to grow twice in the middle of runs.
    constexpr int n = 12000;
    std::mt19937 random(31);
    std::uniform_real_distribution<float> coordinate(-15.0f, 15.0f);
    std::vector<float> positions(n * 5), values(n * 4);
    for (float& p : positions) p = coordinate(random);
    for (int i = 1; i < n; i += 2) std::copy_n(&positions[(i - 1) * 5], 5, &positions[i * 5]);  // shared vertices
    for (int i = 0; i < n; ++i) values[i * 4 + 3] = 1.0f, values[i * 4] = coordinate(random);
    const int runs[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 128, 131};
    PermutohedralLattice blocks(5, 4, n), plain(5, 3, n);
    int done = 0;
    for (int k = 0; done < n; ++k) {
        // The run lengths are used in rotation, and the last run is cut to the points that remain.
        // Lengths such as 5, 6, 7 and 131 leave one, two or three points after the blocks of four.
        const int count = std::min(runs[k % std::size(runs)], n - done);
        blocks.splatPoints(&positions[done * 5], &values[done * 4], count);
        for (int i = done; i < done + count; ++i) {
            // The second lattice has three values per point, so the weight is dropped. Dimension
            // and positions agree, hence vertices, weights and point numbers must too.
            const float value[3] = {values[i * 4], values[i * 4 + 1], values[i * 4 + 2]};
            plain.splat(&positions[i * 5], value);
        }
        done += count;
        // Checked after every run, so a block that grew the table earlier or later than single
        // splats do, or numbered points beyond its own, is caught close to where it happened.
        ASSERT_EQ(blocks.hashTable.capacity, plain.hashTable.capacity) << done;
        ASSERT_EQ(blocks.hashTable.filled, plain.hashTable.filled) << done;
        // The working arrays hold the last point of the run.
        ASSERT_EQ(std::memcmp(blocks.elevated.get(), plain.elevated.get(), 6 * sizeof(float)), 0) << done;
        ASSERT_EQ(asInts(blocks.greedy.get(), 6), asInts(plain.greedy.get(), 6)) << done;
        ASSERT_EQ(asInts(blocks.rank.get(), 6), asInts(plain.rank.get(), 6)) << done;
        ASSERT_EQ(std::memcmp(blocks.barycentric.get(), plain.barycentric.get(), 7 * sizeof(float)), 0) << done;
    }
    ASSERT_GE(blocks.hashTable.capacity, 131072u);
    ASSERT_EQ(blocks.replayCount, plain.replayCount);
    for (int i = 0; i < blocks.replayCount; ++i) {
        // Offsets count floats, four or three per point. Divided by that number they are point
        // numbers, which have to agree.
        ASSERT_EQ(blocks.replay[i].offset / 4, plain.replay[i].offset / 3) << i;
        ASSERT_EQ(std::memcmp(&blocks.replay[i].weight, &plain.replay[i].weight, sizeof(float)), 0) << i;
    }
    ASSERT_EQ(blocks.hashTable.filled, plain.hashTable.filled);
    // Ten bytes per point: five coordinates of 16 bits.
    EXPECT_EQ(std::memcmp(blocks.hashTable.keys.get(), plain.hashTable.keys.get(), blocks.hashTable.filled * 10), 0);
    for (std::uint32_t p = 0; p < blocks.hashTable.filled; ++p)
        EXPECT_EQ(std::memcmp(&blocks.hashTable.values[p * 4], &plain.hashTable.values[p * 3], 3 * sizeof(float)), 0) << p;
}

// A patch of lattice points around `centre`: the centre and every point a
// few blur steps away from it, with values that differ from point to point.
void fillPatch(PermutohedralLattice& lattice, const std::array<int, 5>& centre) {
    std::vector<std::array<int, 5>> patch{centre};
    for (int round = 0; round < 2; ++round) {
        // The patch grows inside the loop. Fixing the count first lets a round extend only the
        // points of the round before, and indices stay valid when push_back moves the storage. Two
        // rounds give 1, 13 and then 169 entries, some of them the same point.
        const std::size_t before = patch.size();
        for (std::size_t p = 0; p < before; ++p)
            for (int j = 0; j <= 5; ++j)
                for (int sign : {1, -1}) {
                    std::array<int, 5> next = patch[p];
                    // A step along axis j adds 1 to every coordinate except j, which loses 5. For
                    // j = 5 the changed coordinate is the one that keys leave out, so all five
                    // stored ones move by 1.
                    for (int i = 0; i < 5; ++i) next[i] += sign * (i == j ? -5 : 1);
                    patch.push_back(next);
                }
    }
    float v = 0.25f;
    for (const auto& k : patch) {
        std::int16_t key[5];
        for (int i = 0; i < 5; ++i) key[i] = static_cast<std::int16_t>(k[i]);  // wraps at the limits, as the lattice does
        float* values = lattice.hashTable.lookup(key, true);
        // A point that occurs again in the patch is found by the lookup and its values are
        // overwritten by the later ones. Both lattices are filled in the same order, so they still
        // agree.
        for (int c = 0; c < 4; ++c) values[c] = v + static_cast<float>(c);
        v += 0.375f;
    }
}

TEST(PermutohedralLattice, BlurMatchesThePlainLoopsAwayFromAndAtTheKeyLimits) {
    // Away from the limits a neighbour's hash is stepped from its point's;
    // next to them elements wrap and every neighbour is hashed afresh. A wrap
    // moves a hash by a multiple of 65536, so only a table grown beyond 65536
    // slots tells the two apart: far-away points fill it up first.
    const std::array<int, 5> centres[] = {{12, -30, 6, 0, 18}, {32766, -32765, 0, 32767, -32768}};
    for (const auto& centre : centres) {
        PermutohedralLattice fast(5, 4, 1), plain(5, 4, 1);
        for (int i = 0; i < 40000; ++i) {
            // The first two coordinates split i into remainder and quotient by 200, which makes
            // all 40000 keys distinct. That passes 16383 and 32767 points, so the table doubles
            // twice and has 131072 slots.
            const std::int16_t far[5] = {static_cast<std::int16_t>(i % 200), static_cast<std::int16_t>(i / 200), 900, 900, 900};
            fast.hashTable.lookup(far, true)[0] = static_cast<float>(i);
            plain.hashTable.lookup(far, true)[0] = static_cast<float>(i);
        }
        ASSERT_GE(fast.hashTable.capacity, 131072u);
        fillPatch(fast, centre);
        fillPatch(plain, centre);
        const std::size_t floats = fast.hashTable.filled * 4;
        fast.blur();
        plainBlur(plain);
        EXPECT_EQ(std::memcmp(fast.hashTable.values.get(), plain.hashTable.values.get(), floats * sizeof(float)), 0)
            << centre[0];
    }
}

TEST(PermutohedralLattice, FiveDimensionsWithFourValuesMatchesTheGeneralCode) {
    // d = 5 with vd = 4 runs code compiled for those sizes; vd = 3 the general code.
    constexpr int n = 2000;
    std::mt19937 random(23);
    std::uniform_real_distribution<float> coordinate(-20.0f, 20.0f);
    PermutohedralLattice fixed(5, 4, n), general(5, 3, n);
    for (int i = 0; i < n; ++i) {
        float position[5];
        for (float& p : position) p = coordinate(random);
        // Both lattices get the same array. The one with three values per point leaves the fourth,
        // and only the first three are compared at the end.
        const float value[4] = {position[0], position[1], position[2], 1.0f};
        fixed.splat(position, value);
        general.splat(position, value);
    }
    ASSERT_EQ(fixed.replayCount, general.replayCount);
    for (int i = 0; i < fixed.replayCount; ++i) {
        ASSERT_EQ(fixed.replay[i].offset / 4, general.replay[i].offset / 3) << i;
        ASSERT_EQ(std::memcmp(&fixed.replay[i].weight, &general.replay[i].weight, sizeof(float)), 0) << i;
    }
    for (std::uint32_t p = 0; p < fixed.hashTable.filled; ++p)
        for (int c = 0; c < 3; ++c) ASSERT_EQ(fixed.hashTable.values[p * 4 + c], general.hashTable.values[p * 3 + c]);
}

TEST(PermutohedralLattice, GrowingTheTableChangesNoResult) {
    std::uint32_t alone = 0, crowded = 0;
    const std::vector<float> expected = sceneSlicesWithFarPoints(0, &alone);
    // The far points can add up to 36000 vertices, enough to pass 16383 points and double the
    // table. Growth moves slots but leaves point offsets as they were, so replay entries recorded
    // before it stay valid.
    const std::vector<float> grown = sceneSlicesWithFarPoints(6000, &crowded);
    ASSERT_EQ(alone, 32768u);
    ASSERT_GE(crowded, 65536u);
    EXPECT_EQ(std::memcmp(expected.data(), grown.data(), expected.size() * sizeof(float)), 0);
}

// Runs `action` on a thread of its own, whose lattice arena starts empty,
// and passes on what it throws.
template <typename Action>
void onNewThread(Action&& action) {
    // An exception that left the thread's function would end the program. It is kept here instead
    // and read only after join, when the thread has finished writing it.
    std::exception_ptr failure;
    std::thread([&] {
        try {
            action();
        } catch (...) {
            failure = std::current_exception();
        }
    }).join();
    if (failure) std::rethrow_exception(failure);
}

TEST(LatticeFilter, AllocationFailureAnywhereReleasesEverything) {
    Scene scene;
    const auto filter = [&] {
        latticeFilter(scene.positionWindow(), scene.positionWindow(), scene.valueWindow(), std::vector<float>(5, 1.0f), 4);
    };
    // With an empty arena: the deviations, their reciprocals, the arena's
    // chunk, the output and its counter.
    std::size_t failures = 0;
    // Earlier tests may have left a chunk in this thread's arena, which would hide the chunk's
    // failure point. A new thread starts without one.
    onNewThread([&] { failures = allocation_failure::everyFailurePoint(filter); });
    EXPECT_EQ(failures, 5u);
    // Once the arena holds enough, the lattice allocates nothing.
    filter();
    // The four left are the list above without the arena's chunk.
    EXPECT_EQ(allocation_failure::everyFailurePoint(filter), 4u);
}

TEST(LatticeFilter, AllocationFailureDuringGrowthReleasesEverything) {
    constexpr int w = 80, h = 80;
    std::mt19937 random(9);
    std::uniform_real_distribution<float> coordinate(0.0f, 60.0f);
    std::vector<float> positions(w * h * 3), values(w * h, 1.0f);
    for (float& p : positions) p = coordinate(random);
    const ImageWindow p = packedWindow(positions, w, h, 3);
    const ImageWindow v = packedWindow(values, w, h, 1);
    std::uint32_t grownTo = 0;
    {
        // The filter does not reveal its table, so a separate lattice with the same points shows
        // that they really make it grow. Deviations of 1 leave the positions unscaled, which makes
        // the two comparable. The block frees it before the counting starts.
        PermutohedralLattice probe(3, 1, w * h);
        for (int i = 0; i < w * h; ++i) probe.splat(&positions[i * 3], &values[i]);
        grownTo = probe.hashTable.capacity;
    }
    ASSERT_GT(grownTo, 32768u);
    // The deviations, their reciprocals, the output and its counter, and the
    // arena's chunks: the first does not hold the grown table.
    const auto filter = [&] { latticeFilter(p, p, v, {1.0f, 1.0f, 1.0f}, 4); };
    std::size_t failures = 0, rewarmed = 0, chunkBytes = 0;
    onNewThread([&] {
        failures = allocation_failure::everyFailurePoint(filter);
        // The next filtering takes one chunk for it all, the one after nothing.
        rewarmed = allocation_failure::everyFailurePoint(filter);
        chunkBytes = LatticeArena::ofThisThread().capacity();
        EXPECT_EQ(allocation_failure::everyFailurePoint(filter), 4u);
    });
    // Four allocations outside the arena and at least two chunks; how many the growth takes is
    // left open.
    EXPECT_GE(failures, 6u);
    // The same four and a single chunk large enough for the grown table.
    EXPECT_EQ(rewarmed, 5u);
    EXPECT_GT(chunkBytes, std::size_t{1} << 20);
}

TEST(PermutohedralLattice, ConstructionFailureReleasesWhatWasTaken) {
    // Eight working arrays of the lattice and the table's three.
    EXPECT_EQ(allocation_failure::everyFailurePoint([] { PermutohedralLattice lattice(5, 4, 100); }), 11u);
}

TEST(LatticeFilter, UnrepresentableSizesFailWithoutReadingTheImages) {
    // The windows describe images of millions of pixels over these eight floats, so the filter has
    // to refuse the sizes before it reads a sample.
    float sample[8] = {};
    // 65536 * 65536 pixels are 2^32, which a 32-bit count would turn into 0. The smaller pair has
    // 2^28 pixels, a count that fits, and it is the six replay entries per pixel that do not.
    const ImageWindow huge{65536, 65536, 1, 5, 5, 0, 0, sample};
    const ImageWindow hugeValues{65536, 65536, 1, 4, 4, 0, 0, sample};
    const ImageWindow large{16384, 16384, 1, 5, 5, 0, 0, sample};  // replay beyond 32-bit bytes
    const ImageWindow largeValues{16384, 16384, 1, 4, 4, 0, 0, sample};
    for (const auto& [p, v] : {std::pair{huge, hugeValues}, std::pair{large, largeValues}}) {
        allocation_failure::count();
        EXPECT_THROW(latticeFilter(p, p, v, std::vector<float>(5, 1.0f), 4), std::bad_alloc);
        // Whatever was taken before the refusal, the vector of deviations included, must have been
        // released when the exception arrives here.
        EXPECT_EQ(allocation_failure::allocations(), allocation_failure::releases());
        allocation_failure::disarm();
    }
}

}  // namespace
