/*
 * Keeps the times of the oldest and newest unflushed frames, so that a fragment falls due by
 * waiting or by length.
 */
#include "platform/media/fragment_schedule.h"

namespace platform {

void FragmentSchedule::noteFrame(Clock::time_point appended, int64_t ticks) {
    if (!pending) {
        pending = true;
        oldestAppend = appended;
        firstTicks = ticks;
    }
    lastTicks = ticks;
}

bool FragmentSchedule::isDue(Clock::time_point now) const {
    return pending && (now >= deadline() || lastTicks - firstTicks >= timescale);
}

}  // namespace platform
