// Calls for the main thread while application objects come and go: posting
// stays safe from any thread, and a call with no application to run it is let
// go at once. Makes its own application objects, one after another.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <memory>
#include <thread>

#include "platform/shell/main_thread.h"

namespace {

bool runUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 10000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

TEST(MainThreadTeardown, ThreadsMayPostWhileTheApplicationGoesAndLaterCallsAreLetGo) {
    static int argc = 1;
    static char name[] = "shell_main_thread_teardown_test";
    static char* argv[] = {name, nullptr};
    for (int round = 0; round < 5; ++round) {
        auto application = std::make_unique<QCoreApplication>(argc, argv);
        EXPECT_TRUE(platform::isMainThread());
        std::atomic<bool> stop{false};
        std::atomic<int> ran{0};
        std::vector<std::thread> posters;
        for (int t = 0; t < 3; ++t) {
            posters.emplace_back([&] {
                while (!stop.load()) platform::dispatchToMainThread([&ran] { ran.fetch_add(1); });
            });
        }
        ASSERT_TRUE(runUntil([&] { return ran.load() > 50; }));

        // Queued but not yet run when the application goes: let go, not run.
        auto queued = std::make_shared<int>(0);
        const std::weak_ptr<int> queuedWatch = queued;
        platform::dispatchToMainThread([queued] { ++*queued; });
        queued.reset();
        application.reset();  // the posters keep posting meanwhile
        EXPECT_TRUE(queuedWatch.expired());
        EXPECT_FALSE(platform::isMainThread());

        // With no application, a call is let go at once.
        const int before = ran.load();
        auto late = std::make_shared<int>(0);
        const std::weak_ptr<int> lateWatch = late;
        platform::dispatchToMainThread([late] { ++*late; });
        late.reset();
        EXPECT_TRUE(lateWatch.expired());
        stop = true;
        for (auto& poster : posters) poster.join();
        EXPECT_EQ(ran.load(), before) << "no call ran without an application";
    }
}

}  // namespace
