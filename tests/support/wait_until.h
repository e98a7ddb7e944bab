#pragma once
#include <chrono>
#include <thread>

namespace testsupport {

// Looks at `done` until it holds; false if it has not after `bound` (a hang
// guard, not a timing requirement). Between looks it yields, or, given a
// `pause`, sleeps that long: for a costly look, or to leave the cores to the
// threads being waited for. For threads without an event loop.
template <typename Done>
bool waitUntil(Done&& done, std::chrono::milliseconds bound = std::chrono::seconds(10),
               std::chrono::microseconds pause = std::chrono::microseconds::zero()) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (pause == pause.zero())
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(pause);
    }
    return true;
}

}  // namespace testsupport
