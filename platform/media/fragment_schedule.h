#pragma once
#include <chrono>
#include <cstdint>

namespace platform {

// When the frames encoded since the last fragment must go to the file. Frames
// may come many seconds apart or dozens a second, so both clocks bound it: a
// frame is on the disk within half a second of wall time after its append,
// and no fragment holds more than a second of movie.
struct FragmentSchedule {
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration maxWait = std::chrono::milliseconds(500);

    bool pending = false;          // frames encoded and not yet flushed
    Clock::time_point oldestAppend;  // when the oldest of them was appended
    int64_t firstTicks = 0;        // its presentation time
    int64_t lastTicks = 0;         // the newest one's
    int32_t timescale = 1000;

    void noteFrame(Clock::time_point appended, int64_t ticks);
    void noteFlushed() { pending = false; }
    Clock::time_point deadline() const { return oldestAppend + maxWait; }
    bool isDue(Clock::time_point now) const;
};

}  // namespace platform
