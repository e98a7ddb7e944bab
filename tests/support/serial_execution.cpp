/*
 * Counts the live scopes and has the engine run its loops on the caller while there are some.
 */
#include "serial_execution.h"

#include <atomic>

#include "engine/thread_pool_seam.h"

namespace {

// A count, not a flag, so an inner scope's end leaves the outer one in force.
std::atomic<int> serialScopes{0};

}  // namespace

bool engine::parallelForRunsOnCaller() noexcept { return serialScopes.load() > 0; }

SerialExecutionScope::SerialExecutionScope() { serialScopes.fetch_add(1); }
SerialExecutionScope::~SerialExecutionScope() { serialScopes.fetch_sub(1); }
