#pragma once

// While an instance lives, every engine::parallelFor in the program runs its
// ranges on the calling thread in order: the plain loop that a parallel
// result is compared with. Linking this file defines the engine's seam for
// it (engine/thread_pool_seam.h); scopes may nest and overlap across threads.
class SerialExecutionScope {
public:
    SerialExecutionScope();
    ~SerialExecutionScope();
    SerialExecutionScope(const SerialExecutionScope&) = delete;
    SerialExecutionScope& operator=(const SerialExecutionScope&) = delete;
};
