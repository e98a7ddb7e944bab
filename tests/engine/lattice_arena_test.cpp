#include "engine/lattice_arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <thread>

#include "support/allocation_failure.h"

namespace {

constexpr std::size_t kMegabyte = std::size_t{1} << 20;

bool aligned(const void* p) { return reinterpret_cast<std::uintptr_t>(p) % LatticeArena::kAlignment == 0; }

// Takes the sizes in turn inside one scope, writing every byte.
void filtering(LatticeArena& arena, std::initializer_list<std::size_t> sizes) {
    const LatticeArena::Scope scope(arena);
    for (const std::size_t bytes : sizes) std::memset(arena.take(bytes), 0x5a, bytes);
}

TEST(LatticeArena, HandsOutAlignedSeparateBlocksAndTakesThemBackAtTheScopesEnd) {
    LatticeArena arena;
    void* first = nullptr;
    for (int round = 0; round < 3; ++round) {
        const LatticeArena::Scope scope(arena);
        char* a = static_cast<char*>(arena.take(1));
        char* b = static_cast<char*>(arena.take(100));
        char* c = static_cast<char*>(arena.take(0));
        EXPECT_TRUE(aligned(a) && aligned(b) && aligned(c));
        EXPECT_GE(b - a, 1);
        EXPECT_GE(c - b, 100);
        if (round == 0) first = a;
        EXPECT_EQ(a, first) << "the same memory again in round " << round;
    }
    EXPECT_EQ(arena.capacity(), kMegabyte);
}

TEST(LatticeArena, NestedScopesGiveBackOnlyWhatWasTakenInside) {
    LatticeArena arena;
    const LatticeArena::Scope outer(arena);
    void* kept = arena.take(64);
    void* inner = nullptr;
    {
        const LatticeArena::Scope scope(arena);
        inner = arena.take(64);
        EXPECT_NE(inner, kept);
    }
    EXPECT_EQ(arena.take(64), inner);
}

TEST(LatticeArena, GrowsForALargerFilteringAndThenHoldsItInOneChunk) {
    LatticeArena arena;
    filtering(arena, {kMegabyte / 2});
    EXPECT_EQ(arena.capacity(), kMegabyte);
    // More than the chunk holds: another chunk, then one for all of it.
    filtering(arena, {kMegabyte / 2, kMegabyte, 2 * kMegabyte});
    filtering(arena, {kMegabyte / 4});
    const std::size_t held = arena.capacity();
    EXPECT_GE(held, 3 * kMegabyte + kMegabyte / 2);
    // Once it holds that, neither the same filtering nor a smaller one allocates,
    // and the arena does not shrink.
    allocation_failure::count();
    filtering(arena, {kMegabyte / 2, kMegabyte, 2 * kMegabyte});
    filtering(arena, {kMegabyte});
    EXPECT_EQ(allocation_failure::allocations(), 0u);
    allocation_failure::disarm();
    EXPECT_EQ(arena.capacity(), held);
}

TEST(LatticeArena, AFailedFilteringReleasesTheChunksItAdded) {
    LatticeArena arena;
    filtering(arena, {kMegabyte / 2});
    // A filtering that needs a second chunk and then fails holds nothing it took.
    allocation_failure::count();
    EXPECT_THROW(
        {
            const LatticeArena::Scope scope(arena);
            arena.take(kMegabyte / 2);
            arena.take(2 * kMegabyte);
            throw std::bad_alloc();
        },
        std::bad_alloc);
    EXPECT_EQ(allocation_failure::allocations(), 1u);
    EXPECT_EQ(allocation_failure::releases(), 1u);
    allocation_failure::disarm();
    EXPECT_EQ(arena.capacity(), kMegabyte) << "the chunk from before is kept";
    // A chunk that cannot be had leaves the arena usable.
    allocation_failure::failNth(1);
    EXPECT_THROW(filtering(arena, {4 * kMegabyte}), std::bad_alloc);
    allocation_failure::disarm();
    filtering(arena, {kMegabyte / 2});
    EXPECT_EQ(arena.capacity(), kMegabyte);
}

TEST(LatticeArena, EachThreadHasItsOwn) {
    LatticeArena* here = &LatticeArena::ofThisThread();
    LatticeArena* there = nullptr;
    std::thread([&] { there = &LatticeArena::ofThisThread(); }).join();
    EXPECT_NE(here, there);
    EXPECT_EQ(here, &LatticeArena::ofThisThread());
}

}  // namespace
