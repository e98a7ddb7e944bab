#pragma once
#include <functional>

namespace platform {

// Queues `call` on the main thread's run loop and returns at once; queued
// calls run in the order queued, after the caller has returned.
void dispatchToMainThread(std::function<void()> call);

bool isMainThread();

}  // namespace platform
