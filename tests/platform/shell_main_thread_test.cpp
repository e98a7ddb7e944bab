/*
 * Checks that calls dispatched to the main thread run there, after their caller has returned, and
 * in the order in which one thread posted them. The calls wait until the test processes events
 * through drainEvents or runUntil, so each case posts first and then pumps.
 */
#include "platform/shell/main_thread.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/serial_queue.h"
#include "qt_test_application.h"

namespace {

TEST(MainThread, QueuedCallsRunInOrderAfterTheCallerReturns) {
    std::vector<int> order;
    bool callerReturned = false;
    auto caller = [&] {
        for (int i = 0; i < 5; ++i) platform::dispatchToMainThread([&, i] {
            EXPECT_TRUE(callerReturned) << "call " << i << " ran inside its caller";
            order.push_back(i);
        });
        EXPECT_TRUE(order.empty());
    };
    caller();
    callerReturned = true;
    testsupport::drainEvents();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(MainThread, CallsFromOtherThreadsRunOnTheMainThreadInTheirOrder) {
    constexpr int threads = 4;
    constexpr int perThread = 50;
    std::mutex mutex;
    std::vector<std::vector<int>> seen(threads);
    int offMain = 0;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            EXPECT_FALSE(platform::isMainThread());
            for (int i = 0; i < perThread; ++i) {
                // t and i are copied because the worker and its loop variables are gone by the
                // time the call runs.
                platform::dispatchToMainThread([&, t, i] {
                    std::lock_guard lock(mutex);
                    if (!platform::isMainThread()) ++offMain;
                    seen[t].push_back(i);
                });
            }
        });
    }
    // Joining before any events are processed works only because dispatching does not wait for the
    // call to run.
    for (auto& w : workers) w.join();
    ASSERT_TRUE(testsupport::runUntil([&] {
        std::lock_guard lock(mutex);
        for (const auto& s : seen) if (s.size() < perThread) return false;
        return true;
    }));
    EXPECT_EQ(offMain, 0);
    // Order is checked for each worker separately; how the calls of different workers interleave
    // is left open.
    for (const auto& s : seen) {
        for (int i = 0; i < perThread; ++i) EXPECT_EQ(s[i], i);
    }
}

TEST(MainThread, WorksFromASerialQueue) {
    bool ran = false;
    {
        platform::SerialQueue queue("cameraQueue");
        queue.async([&] { platform::dispatchToMainThread([&] { ran = platform::isMainThread(); }); });
    }
    // Closing the queue's scope has run the outer call, so the inner one is already posted and
    // needs only the event loop.
    ASSERT_TRUE(testsupport::runUntil([&] { return ran; }));
    EXPECT_TRUE(platform::isMainThread());
}

}  // namespace
