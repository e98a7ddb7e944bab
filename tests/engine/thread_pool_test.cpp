/*
 * Checks engine::parallelFor by its visible effects: the index ranges a callback receives, the
 * thread it runs on, and how exceptions and nested calls end. Callbacks that may run on several
 * threads at once record into atomics, while the serial and zero-count tests use plain variables.
 * Each test reads its results only after the call has returned.
 */
#include "engine/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/serial_execution.h"

namespace {

TEST(ThreadPool, CoversEveryIndexExactlyOnce) {
    // The sizes include uneven splits and counts below the grain: 100003 at grain 13 leaves 7
    // indexes over.
    for (std::size_t count : {1u, 7u, 1000u, 100003u}) {
        for (std::size_t grain : {1u, 13u, 4096u}) {
            std::vector<std::atomic<int>> hits(count);
            engine::parallelFor(count, grain, [&](std::size_t begin, std::size_t end) {
                // A failed ASSERT leaves only this callback, so the range's hits stay 0 and the
                // check below fails too.
                ASSERT_LE(end - begin, grain);
                for (std::size_t i = begin; i < end; ++i) hits[i].fetch_add(1);
            });
            for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(hits[i].load(), 1) << count << "/" << grain << " at " << i;
        }
    }
}

TEST(ThreadPool, ZeroCountRunsNothing) {
    bool ran = false;
    engine::parallelFor(0, 16, [&](std::size_t, std::size_t) { ran = true; });
    EXPECT_FALSE(ran);
}

TEST(ThreadPool, SerialScopeRunsOnCallerInOrder) {
    SerialExecutionScope serial;
    const auto caller = std::this_thread::get_id();
    std::vector<std::size_t> begins;
    engine::parallelFor(100, 10, [&](std::size_t begin, std::size_t) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        // Needs no lock, as the serial scope keeps every range on the calling thread.
        begins.push_back(begin);
    });
    ASSERT_EQ(begins.size(), 10u);
    for (std::size_t i = 0; i < begins.size(); ++i) EXPECT_EQ(begins[i], i * 10);
}

TEST(ThreadPool, ExceptionReachesCallerAndPoolStaysUsable) {
    EXPECT_THROW(engine::parallelFor(64, 1,
                                     [](std::size_t begin, std::size_t) {
                                         if (begin == 17) throw std::bad_alloc();
                                     }),
                 std::bad_alloc);
    std::atomic<std::size_t> sum{0};
    engine::parallelFor(64, 1, [&](std::size_t begin, std::size_t) { sum += begin; });
    // Grain 1 makes the begins 0 to 63, which add up to 2016.
    EXPECT_EQ(sum.load(), 64u * 63u / 2u);
}

TEST(ThreadPool, CallersOnSeveralThreadsAndNestedCallsFinish) {
    std::atomic<std::size_t> total{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t) {
        callers.emplace_back([&] {
            for (int round = 0; round < 50; ++round) {
                engine::parallelFor(8, 1, [&](std::size_t, std::size_t) {
                    // The inner call starts inside a running range, so a deadlock would show as a
                    // hang, not a failed check.
                    engine::parallelFor(8, 1, [&](std::size_t, std::size_t) { total.fetch_add(1); });
                });
            }
        });
    }
    for (auto& c : callers) c.join();
    EXPECT_EQ(total.load(), 4u * 50u * 64u);
}

}  // namespace
