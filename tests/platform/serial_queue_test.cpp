/*
 * Checks that a serial queue runs its calls one at a time in the order they were queued, allows a
 * nested sync, and finishes its waiting work before its destructor returns. Further cases throw
 * from queued calls, from sync and from a detached thread, then read captured stderr to see that
 * the exception became a log line. An empty sync serves as the barrier: once it returns, the calls
 * queued before it have run.
 */
#include "platform/base/serial_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/stderr_capture.h"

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
                // fetch_add gives the value before the addition, so a call running alone sees 0;
                // one that entered before another's fetch_sub would see 1 and raise the flag.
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
        // The short sleep keeps calls waiting when the scope closes, so the count reaches 10 only
        // if the destructor runs them.
        for (int i = 0; i < 10; ++i) queue.async([&] { platform::sleepForSeconds(0.001); ran++; });
    }
    EXPECT_EQ(ran.load(), 10);
}

struct ThrowingCase {
    const char* what;
    std::function<void()> call;
    const char* logged;  // in the one log line
};

const ThrowingCase throwingCases[] = {
    {"a failed allocation", [] { throw std::bad_alloc(); }, "cameraQueue dropped a call: out of memory"},
    {"a runtime error", [] { throw std::runtime_error("the frame is damaged"); }, "the frame is damaged"},
    {"something that is no exception", [] { throw 42; }, "an unknown exception"},
};

TEST(SerialQueue, ACallThatThrowsIsDroppedWithOneLogLineAndTheNextCallRuns) {
    for (const ThrowingCase& c : throwingCases) {
        platform::SerialQueue queue("cameraQueue");
        std::atomic<bool> nextRan{false};
        testsupport::StderrCapture log;
        queue.async(c.call);
        queue.async([&] { nextRan = true; });
        queue.sync([] {});
        const std::string text = log.text();
        EXPECT_TRUE(nextRan.load()) << c.what;
        // Exactly one line also means that the next call and the empty sync logged nothing.
        EXPECT_EQ(log.lineCount(), 1u) << c.what << ": " << text;
        EXPECT_NE(text.find("cameraQueue"), std::string::npos) << c.what << ": " << text;
        EXPECT_NE(text.find(c.logged), std::string::npos) << c.what << ": " << text;
    }
}

TEST(SerialQueue, SyncReturnsWhenItsCallThrows) {
    platform::SerialQueue queue("cameraQueue");
    testsupport::StderrCapture log;
    queue.sync([] { throw std::runtime_error("no room"); });
    bool ran = false;
    queue.sync([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_EQ(log.lineCount(), 1u) << log.text();
}

TEST(DetachedThread, AnExceptionIsLoggedInsteadOfEndingTheProcess) {
    testsupport::StderrCapture log;
    platform::detachNewThread([] { throw std::runtime_error("the disk is gone"); });
    // There is no thread to join, so the test waits for the log line itself.
    ASSERT_TRUE(log.waitForLines(1)) << log.text();
    EXPECT_NE(log.text().find("the disk is gone"), std::string::npos) << log.text();
}

}  // namespace
