#pragma once
#include <cstdint>

#include <atomic>

// The time-lapse clock: which camera frames become frames of the movie.
//
// Time stamps are wall-clock times of day in milliseconds (seconds x 1000 +
// microseconds / 1000), kept in 32 bits; they wrap, and an elapsed time is the
// unsigned 32-bit difference of two stamps, so a wall clock set back makes the
// elapsed time very large.
std::uint32_t currentTimeStamp();

struct ScheduleState {
    std::uint32_t startCountdown = 0;  // ms left of the start countdown; 0 at launch
    std::uint32_t lastFrameTime = 0;   // stamp of the last taken frame; 0 at launch
};

// The scheduling state, written by the camera queue for each frame and by the
// start of a recording (main thread, before it sets recording). One atomic
// record, so that a frame that read the state just before a restart cannot
// write the old countdown back over it.
extern std::atomic<ScheduleState> frameSchedule;

// The start of a recording: a countdown of 1000 ms from `now`. Main thread,
// before recording is set.
void restartFrameSchedule(std::uint32_t now = currentTimeStamp());

struct FrameScheduling {
    bool dropped = false;           // not due while recording without drag shutter: nothing more to do
    bool due = false;               // to become a frame of the movie
    float nextFrameSeconds = 0.0f;  // for the next-frame label; negative blanks it
};

// The rule for one camera frame at `now`. While the countdown runs every frame
// of a recording is due and the countdown shrinks by the whole time since the
// start; after it, a frame is due once `intervalMs` have passed since the last
// taken frame. While not recording no frame is due and the last frame time
// follows every frame. Updates `state`.
FrameScheduling scheduleFrame(ScheduleState& state, std::uint32_t now, bool recording, std::int32_t intervalMs,
                              bool dragShutter);

// The same rule on frameSchedule. Camera queue.
FrameScheduling scheduleCameraFrame(std::uint32_t now, bool recording, std::int32_t intervalMs, bool dragShutter);

// The interval the rule works with: a negative one from a damaged store
// counts as 0 (every frame) instead of a huge unsigned number that would make
// no frame due ever again.
std::int32_t intervalInUse(std::int32_t intervalMs);
