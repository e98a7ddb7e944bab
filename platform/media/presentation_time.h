#pragma once
#include <cstdint>
#include <optional>

#include "platform/media/media_time.h"

namespace platform {

// The movie ticks (`ticksPerSecond` of them a second, counted from the session
// start) for a frame at `time`, or none when the frame cannot be taken: an
// invalid time, one before the session start, or one that is not after the
// previous frame's, which would make two frames share a place on the time line.
std::optional<int64_t> movieTicksForFrame(MediaTime time, MediaTime sessionStart, int32_t ticksPerSecond,
                                          std::optional<int64_t> previousTicks);

}  // namespace platform
