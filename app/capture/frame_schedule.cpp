/*
 * Decides for each camera frame whether it is dropped or due for the movie. scheduleFrame is the
 * rule itself, working on a state passed in; scheduleCameraFrame applies it to a copy of the
 * shared record and publishes the result in one atomic step.
 */
#include "app/capture/frame_schedule.h"

#include <sys/time.h>

static_assert(std::atomic<ScheduleState>::is_always_lock_free);
std::atomic<ScheduleState> frameSchedule{ScheduleState{}};

std::uint32_t currentTimeStamp() {
    timeval now{};
    gettimeofday(&now, nullptr);
    // The sum is formed in 64 bits and cut to the low 32, so stamps wrap after about 49.7 days.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                                      static_cast<std::uint64_t>(now.tv_usec) / 1000u);
}

void restartFrameSchedule(std::uint32_t now) { frameSchedule.store(ScheduleState{1000, now}); }

std::int32_t intervalInUse(std::int32_t intervalMs) { return intervalMs < 0 ? 0 : intervalMs; }

FrameScheduling scheduleFrame(ScheduleState& state, std::uint32_t now, bool recording, std::int32_t intervalMs,
                              bool dragShutter) {
    FrameScheduling result;
    // Right across the wrap too: now 100 and last 4294967196 give 200.
    const std::uint32_t elapsed = now - state.lastFrameTime;
    // Frames 100, 200, 300 and 400 ms after the start leave 900, 700, 400 and 0.
    if (state.startCountdown != 0) {
        // lastFrameTime keeps the start of the recording meanwhile, so the
        // countdown runs out after a few frames.
        state.startCountdown = state.startCountdown > elapsed ? state.startCountdown - elapsed : 0;
        result.nextFrameSeconds = static_cast<float>(state.startCountdown) * 0.001f;
        result.due = recording;
        return result;
    }
    const std::int32_t interval = intervalInUse(intervalMs);
    result.nextFrameSeconds = (static_cast<float>(interval) - static_cast<float>(elapsed)) * 0.001f;
    // lastFrameTime stays as it is here, so that the wait still counts from the last taken frame.
    if (recording && elapsed < static_cast<std::uint32_t>(interval)) {
        result.dropped = !dragShutter;  // with drag shutter it is still added to the running sum
        return result;
    }
    result.due = recording;
    state.lastFrameTime = now;
    return result;
}

FrameScheduling scheduleCameraFrame(std::uint32_t now, bool recording, std::int32_t intervalMs, bool dragShutter) {
    ScheduleState before = frameSchedule.load();
    for (;;) {
        ScheduleState after = before;
        const FrameScheduling result = scheduleFrame(after, now, recording, intervalMs, dragShutter);
        // A failed exchange reloads `before`, so the rule runs again on the newer state, such as a
        // restart's.
        if (frameSchedule.compare_exchange_weak(before, after)) return result;
    }
}
