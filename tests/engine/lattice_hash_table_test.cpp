/*
 * Tests the open-addressed hash table that numbers lattice points in the order their keys first
 * arrive. A slot holds a key index and a value index into two dense arrays, so growth may move
 * slots while a point's offsets stay the same. The tests go from the hash itself through
 * insertion, probing and wrapping to the doubling at 16383 points, and end with allocation
 * failures during construction and growth.
 */
#include "engine/lattice_hash_table.h"

#include <gtest/gtest.h>

#include <array>
#include <new>
#include <vector>

#include "support/allocation_failure.h"

namespace {

using Key2 = std::array<std::int16_t, 2>;

// The offset counts floats, not points: point n of a table with three values per point is at 3 *
// n. With insert false an absent key gives -1.
std::int32_t offsetOf(LatticeHashTable& table, const Key2& key, bool insert) {
    return table.lookupOffset(key.data(), LatticeHashTable::hash(key.data(), 2), insert);
}

// The slot holding the point whose key starts at keyIndex, or -1.
std::int64_t slotOf(const LatticeHashTable& table, std::int32_t keyIndex) {
    // A linear scan finds the slot without relying on the hash or on probing, which are what the
    // tests check. The key index is the point number times the key size, so it belongs to one
    // point; -1 would match the first empty slot.
    for (std::uint32_t s = 0; s < table.capacity; ++s)
        if (table.entries[s].keyIndex == keyIndex) return s;
    return -1;
}

// True when every slot from `home` up to `slot` (wrapping) is occupied.
bool reachedByProbing(const LatticeHashTable& table, std::uint32_t home, std::uint32_t slot) {
    // A lookup stops at the first empty slot, so a gap between home and slot would make the stored
    // key unreachable. The slot itself is not examined, and home equal to slot gives true at once.
    // Both must lie below the capacity.
    for (std::uint32_t s = home; s != slot; s = (s + 1) % table.capacity)
        if (table.entries[s].keyIndex == -1) return false;
    return true;
}

// 16383 distinct two-element keys, (1, 2) among them.
std::vector<Key2> manyKeys() {
    // 16383 is half of 32768 less one, the fullest the table gets before an inserting lookup
    // doubles it. Each a takes 128 values of b, so 127 full rows and 127 keys of the row a = 63
    // make up the count.
    std::vector<Key2> keys;
    for (std::int16_t a = -64; keys.size() < 16383; ++a)
        for (std::int16_t b = -64; b < 64 && keys.size() < 16383; ++b) keys.push_back({a, b});
    return keys;
}

TEST(LatticeHashTable, HashWrapsAndWidensWithTheSign) {
    const std::int16_t pair[] = {1, 2};
    // The figures fit h = (h + element) * 2531011 in 32 bits: (1 * 2531011 + 2) * 2531011 is
    // 6406021744143, which leaves 2225505807 modulo 2^32.
    EXPECT_EQ(LatticeHashTable::hash(pair, 2), 2225505807u);
    EXPECT_EQ(2225505807u % 32768u, 1551u);
    EXPECT_EQ(2225505807u % 65536u, 34319u);
    const std::int16_t minusOne[] = {-1};
    // 4292436285 is 2^32 - 2531011, so -1 was widened with its sign before multiplying; widened as
    // 65535 it would give another hash.
    EXPECT_EQ(LatticeHashTable::hash(minusOne, 1), 4292436285u);
    const std::int16_t empty[] = {0};
    EXPECT_EQ(LatticeHashTable::hash(empty, 0), 0u);
}

TEST(LatticeHashTable, StartsEmptyWithZeroValues) {
    LatticeHashTable table(3, 4);
    EXPECT_EQ(table.capacity, 32768u);
    EXPECT_EQ(table.filled, 0u);
    for (std::uint32_t s = 0; s < table.capacity; ++s) {
        ASSERT_EQ(table.entries[s].keyIndex, -1);
        ASSERT_EQ(table.entries[s].valueIndex, -1);
    }
    // Room for values exists for half as many points as there are slots: 16384 points of four
    // floats.
    for (int i = 0; i < 4 * 16384; ++i) ASSERT_EQ(table.values[i], 0.0f);
}

TEST(LatticeHashTable, FirstPointGetsIndexZeroAndZeroValues) {
    LatticeHashTable table(3, 4);
    const std::int16_t key[] = {5, -7, 9};
    float* values = table.lookup(key, true);
    ASSERT_EQ(values, table.values.get());
    EXPECT_EQ(table.filled, 1u);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(values[c], 0.0f);
    const std::int64_t slot = slotOf(table, 0);
    // In an empty table the first key takes its home slot, the hash modulo the capacity. A result
    // of -1 from slotOf fails here too, since the 32-bit side widens to a positive number.
    ASSERT_EQ(slot, LatticeHashTable::hash(key, 3) % 32768u);
    EXPECT_EQ(table.entries[slot].valueIndex, 0);
    EXPECT_EQ(table.keys[0], 5);
    EXPECT_EQ(table.keys[1], -7);
    EXPECT_EQ(table.keys[2], 9);
}

TEST(LatticeHashTable, StoredKeyIsFoundAgainWithOrWithoutInsertion) {
    LatticeHashTable table(2, 3);
    const Key2 a{1, 2}, b{3, 4};
    EXPECT_EQ(offsetOf(table, a, true), 0);
    EXPECT_EQ(offsetOf(table, b, true), 3);
    EXPECT_EQ(offsetOf(table, a, true), 0);
    EXPECT_EQ(offsetOf(table, b, false), 3);
    EXPECT_EQ(table.lookup(a.data(), false), table.values.get());
    EXPECT_EQ(table.filled, 2u);
}

TEST(LatticeHashTable, AbsentKeyWithoutInsertionChangesNothing) {
    LatticeHashTable table(2, 1);
    const Key2 absent{100, 100};
    EXPECT_EQ(offsetOf(table, absent, false), -1);
    EXPECT_EQ(table.lookup(absent.data(), false), nullptr);
    EXPECT_EQ(table.filled, 0u);
    // Also at the fill level where an inserting lookup would grow the table.
    for (const Key2& key : manyKeys()) offsetOf(table, key, true);
    ASSERT_EQ(table.filled, 16383u);
    EXPECT_EQ(offsetOf(table, absent, false), -1);
    EXPECT_EQ(table.filled, 16383u);
    EXPECT_EQ(table.capacity, 32768u);
}

TEST(LatticeHashTable, KeysThatDifferOnlyInTheLastElementAreDifferentPoints) {
    LatticeHashTable table(3, 1);
    const std::int16_t a[] = {4, 4, 4}, b[] = {4, 4, 5}, c[] = {4, 4, -4};
    table.lookup(a, true)[0] = 1.0f;
    table.lookup(b, true)[0] = 2.0f;
    table.lookup(c, true)[0] = 3.0f;
    EXPECT_EQ(table.filled, 3u);
    EXPECT_EQ(table.lookup(a, false)[0], 1.0f);
    EXPECT_EQ(table.lookup(b, false)[0], 2.0f);
    EXPECT_EQ(table.lookup(c, false)[0], 3.0f);
}

// Two keys with the given home slot among 32768.
std::array<Key2, 2> keysWithHome(std::uint32_t home) {
    // The 601 * 601 keys searched give about eleven per slot on average, so two are expected for a
    // home; the throw reports a hash change that breaks this.
    std::vector<Key2> found;
    for (int a = -300; a <= 300 && found.size() < 2; ++a)
        for (int b = -300; b <= 300 && found.size() < 2; ++b) {
            const Key2 key{static_cast<std::int16_t>(a), static_cast<std::int16_t>(b)};
            if (LatticeHashTable::hash(key.data(), 2) % 32768u == home) found.push_back(key);
        }
    if (found.size() < 2) throw std::logic_error("no colliding keys in the searched range");
    return {found[0], found[1]};
}

TEST(LatticeHashTable, CollidingKeysProbeForwardAndWrapPastTheLastSlot) {
    // 1551 tests a plain step to the next slot. 32767 is the last slot, so the second key has to
    // wrap to slot 0.
    for (const std::uint32_t home : {1551u, 32767u}) {
        LatticeHashTable table(2, 2);
        const auto [first, second] = keysWithHome(home);
        table.lookup(first.data(), true)[1] = 10.0f;
        table.lookup(second.data(), true)[1] = 20.0f;
        EXPECT_EQ(slotOf(table, 0), home);
        EXPECT_EQ(slotOf(table, 2), (home + 1) % 32768u) << "home " << home;
        EXPECT_EQ(table.lookup(first.data(), false)[1], 10.0f);
        EXPECT_EQ(table.lookup(second.data(), false)[1], 20.0f);
    }
}

// The parameter tells whether the lookup that triggers the growth asks for a stored key. Both
// cases double the table, because the fill level is tested before the key is sought.
class LatticeHashTableGrowth : public ::testing::TestWithParam<bool> {};

TEST_P(LatticeHashTableGrowth, DoublesBeforeSeekingAndKeepsEveryOffset) {
    const bool lookedUpKeyIsStored = GetParam();
    LatticeHashTable table(2, 3);
    const std::vector<Key2> keys = manyKeys();
    for (std::size_t n = 0; n < keys.size(); ++n) {
        ASSERT_EQ(offsetOf(table, keys[n], true), static_cast<std::int32_t>(n * 3));
        float* v = table.values.get() + n * 3;
        v[0] = static_cast<float>(n);
        v[2] = -static_cast<float>(n);
    }
    ASSERT_EQ(table.filled, 16383u);
    ASSERT_EQ(table.capacity, 32768u);
    // Key (1, 2) is number 65 * 128 + 66 = 8386, so its key index is 16772 and its value offset
    // 25158.
    const std::int32_t pairIndex = 2 * static_cast<std::int32_t>(std::find(keys.begin(), keys.end(), Key2{1, 2}) - keys.begin());
    EXPECT_EQ(slotOf(table, pairIndex), 1551);

    const Key2 lookedUp = lookedUpKeyIsStored ? Key2{1, 2} : Key2{500, 500};
    const std::int32_t offset = offsetOf(table, lookedUp, true);
    EXPECT_EQ(table.capacity, 65536u);
    if (lookedUpKeyIsStored) {
        EXPECT_EQ(offset, pairIndex / 2 * 3);
        EXPECT_EQ(table.filled, 16383u);
        const std::int64_t slot = slotOf(table, pairIndex);
        ASSERT_GE(slot, 0);
        // The home is now 34319, the hash modulo 65536. Other points put back earlier may hold
        // that slot, so any slot reachable from it without a gap is accepted.
        EXPECT_TRUE(reachedByProbing(table, 34319, static_cast<std::uint32_t>(slot)));
    } else {
        EXPECT_EQ(offset, 16383 * 3);
        EXPECT_EQ(table.filled, 16384u);
    }
    // Counts the slots that refer to each point: a point lost in the growth would show 0 and one
    // entered twice would show 2.
    std::vector<int> seen(keys.size() + 1, 0);
    for (std::uint32_t s = 0; s < table.capacity; ++s)
        if (table.entries[s].keyIndex != -1) ++seen[table.entries[s].keyIndex / 2];
    for (std::size_t n = 0; n < table.filled; ++n) ASSERT_EQ(seen[n], 1) << "point " << n;
    for (std::size_t n = 0; n < keys.size(); ++n) {
        ASSERT_EQ(offsetOf(table, keys[n], false), static_cast<std::int32_t>(n * 3)) << n;
        ASSERT_EQ(table.keys[n * 2], keys[n][0]);
        ASSERT_EQ(table.values[n * 3], static_cast<float>(n));
        ASSERT_EQ(table.values[n * 3 + 1], 0.0f);
        ASSERT_EQ(table.values[n * 3 + 2], -static_cast<float>(n));
    }
    for (std::size_t i = table.filled * 3; i < 32768u * 3; ++i) ASSERT_EQ(table.values[i], 0.0f) << i;
}

INSTANTIATE_TEST_SUITE_P(StoredOrNew, LatticeHashTableGrowth, ::testing::Bool());

TEST(LatticeHashTable, ConstructionFailureReleasesWhatWasTaken) {
    EXPECT_EQ(allocation_failure::everyFailurePoint([] { LatticeHashTable table(5, 4); }), 3u);
}

TEST(LatticeHashTable, ByteCountBeyond32BitsFails) {
    allocation_failure::count();
    EXPECT_THROW(LatticeHashTable(5, 65536), std::bad_alloc);  // 65536 x 16384 floats: 2^32 bytes
    EXPECT_EQ(allocation_failure::allocations(), allocation_failure::releases());
    allocation_failure::disarm();
    // 2^30 floats and 2^31 sixteen-bit elements are both exactly 2^32 bytes, the first size that
    // 32 bits cannot hold.
    EXPECT_THROW(allocateLatticeArray<float>(1u << 30, false), std::bad_alloc);
    EXPECT_THROW(allocateLatticeArray<std::int16_t>(1u << 31, false), std::bad_alloc);
    EXPECT_NO_THROW(allocateLatticeArray<std::int16_t>(1u << 20, false));
}

TEST(LatticeHashTable, FailedGrowthLeavesTheTableWholeAndUsable) {
    LatticeHashTable table(2, 3);
    const std::vector<Key2> keys = manyKeys();
    for (const Key2& key : keys) offsetOf(table, key, true);
    const Key2 newKey{500, 500};
    for (std::size_t n = 1; n <= 3; ++n) {
        allocation_failure::failNth(n);
        EXPECT_THROW(offsetOf(table, newKey, true), std::bad_alloc) << n;
        // The refused allocation is counted but has nothing to release. For n = 3, three are
        // counted and the two that succeeded must have been released.
        EXPECT_EQ(allocation_failure::allocations() - 1, allocation_failure::releases()) << n;
        allocation_failure::disarm();
        EXPECT_EQ(table.capacity, 32768u);
        EXPECT_EQ(table.filled, 16383u);
        EXPECT_EQ(offsetOf(table, keys[1000], false), 3000);
    }
    EXPECT_EQ(offsetOf(table, newKey, true), 16383 * 3);
    EXPECT_EQ(table.capacity, 65536u);
}

}  // namespace
