#pragma once
#include <chrono>
#include <thread>

namespace testsupport {

// Spins, yielding, until `done` holds; false if it has not after `bound` (a
// hang guard, not a timing requirement). For threads without an event loop.
template <typename Done>
bool waitUntil(Done&& done, std::chrono::milliseconds bound = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

}  // namespace testsupport
