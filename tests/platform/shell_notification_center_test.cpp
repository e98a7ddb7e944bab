/*
 * Checks that a notification center delivers by name and sender, and that observers can be removed
 * at awkward moments: from inside their own handler, or while the handler runs on another thread.
 * An observer is known by its address, and once removal has returned to another thread the
 * observer may be destroyed.
 */
#include "platform/shell/notification_center.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/wait_until.h"

namespace {

TEST(NotificationCenter, DeliversByNameAndSender) {
    platform::NotificationCenter center;
    int a = 0, b = 0;
    // Both senders hold 0, so only their addresses tell them apart.
    const int senderA = 0, senderB = 0;
    std::vector<std::string> got;
    int anyObserver = 0, onlyAObserver = 0, otherName = 0;
    center.addObserver(&anyObserver, "resign", [&](const platform::Notification& n) {
        got.push_back("any:" + n.name);
        ++a;
    });
    center.addObserver(&onlyAObserver, "resign", [&](const platform::Notification&) { ++b; }, &senderA);
    center.addObserver(&otherName, "other", [&](const platform::Notification&) { got.push_back("other"); });

    center.post("resign", &senderA);
    center.post("resign", &senderB);
    // A post without a sender reaches the observer that accepts any, but not the one bound to
    // senderA. The counts are therefore 3 and 1.
    center.post("resign");
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 1) << "an observer for one sender hears that sender only";
    EXPECT_EQ(got, (std::vector<std::string>{"any:resign", "any:resign", "any:resign"}));
}

TEST(NotificationCenter, RemovedObserversHearNothingAndMayRemoveThemselves) {
    platform::NotificationCenter center;
    int observer = 0, kept = 0;
    int calls = 0, keptCalls = 0;
    center.addObserver(&observer, "n", [&](const platform::Notification&) {
        ++calls;
        // The registration goes away while the post is still being delivered; the observer added
        // later under the same name must still hear both posts.
        center.removeObserver(&observer, "n");  // from inside the handler
    });
    center.addObserver(&observer, "m", [&](const platform::Notification&) { ++calls; });
    center.addObserver(&kept, "n", [&](const platform::Notification&) { ++keptCalls; });
    center.post("n");
    center.post("n");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(keptCalls, 2);
    center.post("m");
    EXPECT_EQ(calls, 2) << "removing one name keeps the others";
    center.removeObserver(&observer);
    center.post("m");
    EXPECT_EQ(calls, 2);
}

TEST(NotificationCenter, RemovingWaitsForAHandlerRunningOnAnotherThread) {
    platform::NotificationCenter center;
    struct Observer {
        int heard = 0;
    };
    auto observer = std::make_unique<Observer>();
    std::atomic<bool> entered{false}, release{false}, removerReturned{false}, returnedTooEarly{false};
    // The raw pointer is copied into the handler because the remover thread resets the unique_ptr,
    // which the handler must not read at the same time.
    center.addObserver(observer.get(), "frame", [&, target = observer.get()](const platform::Notification&) {
        entered = true;
        testsupport::waitUntil([&] { return release.load(); });
        // The release comes only after the main thread has waited, so a removal that came back
        // early has had time to raise its flag before this read.
        if (removerReturned.load()) returnedTooEarly = true;
        ++target->heard;  // the observer must still be there
    });
    std::thread poster([&] { center.post("frame"); });
    // The remover may start only once the handler is running; otherwise it could remove the
    // observer before the post reached it, and nothing would be tested.
    ASSERT_TRUE(testsupport::waitUntil([&] { return entered.load(); }));
    std::thread remover([&] {
        center.removeObserver(observer.get());
        removerReturned = true;
        observer.reset();  // what an observer's destructor does
    });
    // Removal must not come back while the handler runs: give it every chance to.
    EXPECT_FALSE(testsupport::waitUntil([&] { return removerReturned.load(); }, std::chrono::milliseconds(200)));
    release = true;
    remover.join();
    poster.join();
    EXPECT_FALSE(returnedTooEarly.load());
    EXPECT_TRUE(removerReturned.load());
    center.post("frame");  // nobody hears it any more
}

TEST(NotificationCenter, AHandlerOnAnotherThreadMayRemoveItself) {
    platform::NotificationCenter center;
    int observer = 0;
    std::atomic<int> calls{0};
    center.addObserver(&observer, "n", [&](const platform::Notification&) {
        ++calls;
        // Removal waits for a running handler, but here the handler is its own caller; waiting for
        // itself would hang the join below.
        center.removeObserver(&observer);
    });
    // Each post has a thread of its own, joined at once, so the second begins after the first has
    // finished and must find no observer.
    std::thread([&] { center.post("n"); }).join();
    std::thread([&] { center.post("n"); }).join();
    EXPECT_EQ(calls.load(), 1);
}

}  // namespace
