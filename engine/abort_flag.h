#pragma once
#include <atomic>
#include <cstdint>

// The byte through which another thread asks a stage to give up its frame.
// Any thread may set it at any time; the stages only read it, at their test
// points, and return at once when it is set.
using AbortFlag = std::atomic<std::uint8_t>;

inline bool abortSet(const AbortFlag& flag) { return flag.load() != 0; }
