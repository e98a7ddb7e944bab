// A program of its own: the engine's pool starts on first use, and here that
// first use meets allocation failures.
#include <gtest/gtest.h>

#include <atomic>
#include <new>

#include "engine/thread_pool.h"
#include "support/allocation_failure.h"

namespace {

TEST(ThreadPoolStart, FailureWhileStartingReachesTheCallerAndLaterUseWorks) {
    // Fail the first, second, ... allocation of the first use until the pool
    // starts. A failure must come back as std::bad_alloc, never end the
    // process (a joinable thread destroyed), and the next use starts afresh.
    // (Thread start-up memory is released by the started thread itself, so
    // per-thread allocation counts cannot be balanced here.)
    std::atomic<int> ranges{0};
    std::size_t failures = 0;
    for (std::size_t n = 1; n < 1000; ++n) {
        allocation_failure::failNth(n);
        try {
            engine::parallelFor(64, 1, [&](std::size_t, std::size_t) { ranges.fetch_add(1); });
            allocation_failure::disarm();
            break;
        } catch (const std::bad_alloc&) {
            allocation_failure::disarm();
            ++failures;
        }
    }
    EXPECT_GE(failures, 2u) << "the pool's storage and its first thread both allocate";
    ranges = 0;
    engine::parallelFor(64, 1, [&](std::size_t, std::size_t) { ranges.fetch_add(1); });
    EXPECT_EQ(ranges.load(), 64);
}

}  // namespace
