#pragma once
// A QApplication for the whole test program, made before the first test and
// destroyed after the last. Include once per test program that needs widgets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace testsupport {

class QtApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "test";
        static char* argv[] = {name, nullptr};
        application_ = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { application_.reset(); }

private:
    std::unique_ptr<QApplication> application_;
};

inline ::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

// Runs the event loop until `done` holds; false if it has not after a generous
// bound (a hang guard, not a timing requirement).
inline bool runUntil(const std::function<bool()>& done, int boundMs = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > boundMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// The interface files and images of the tests, in the source tree.
inline std::string testUiFolder() {
    return std::string(TEST_SOURCE_DIR) + "/tests/data/ui";
}

// Runs what is queued on the main thread now (and what that queues).
inline void drainEvents() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace testsupport
