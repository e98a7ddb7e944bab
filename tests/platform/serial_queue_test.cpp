#include "platform/base/serial_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

TEST(SerialQueue, RunsCallsOneAtATimeInOrder) {
    std::vector<int> order;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    {
        platform::SerialQueue queue("cameraQueue");
        EXPECT_EQ(queue.label(), "cameraQueue");
        for (int i = 0; i < 200; ++i) {
            queue.async([&, i] {
                if (inside.fetch_add(1) != 0) overlapped = true;
                order.push_back(i);
                inside.fetch_sub(1);
            });
        }
        queue.sync([] {});
    }
    EXPECT_FALSE(overlapped.load());
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
}

TEST(SerialQueue, SyncFromInsideTheQueueDoesNotDeadlock) {
    platform::SerialQueue queue("q");
    bool inner = false;
    queue.sync([&] {
        EXPECT_TRUE(queue.isCurrent());
        queue.sync([&] { inner = true; });
    });
    EXPECT_TRUE(inner);
    EXPECT_FALSE(queue.isCurrent());
}

TEST(SerialQueue, DestructionRunsWhatIsQueued) {
    std::atomic<int> ran{0};
    {
        platform::SerialQueue queue("q");
        for (int i = 0; i < 10; ++i) queue.async([&] { platform::sleepForSeconds(0.001); ran++; });
    }
    EXPECT_EQ(ran.load(), 10);
}

}  // namespace
