#pragma once
#include <functional>

namespace platform {

// Queues `call` on the main thread's run loop and returns at once; queued
// calls run in the order queued, after the caller has returned. Safe from any
// thread at any time: while no application object exists (before it is made,
// once it has begun to go) the call is dropped, and so are calls still queued
// when it goes. A call that throws is dropped with one log line.
void dispatchToMainThread(std::function<void()> call);

bool isMainThread();

}  // namespace platform
