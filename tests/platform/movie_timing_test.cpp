/*
 * Tests the time arithmetic behind movie writing without encoding anything. One test turns frame
 * times into ticks from the session start, or into nothing when a frame cannot be placed. The
 * other feeds a FragmentSchedule made-up clock values and asks when a flush is due.
 */
#include "platform/media/fragment_schedule.h"
#include "platform/media/presentation_time.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using platform::MediaTime;

TEST(MovieTiming, PlacesFramesOnTheMillisecondTimeLineFromTheSessionStart) {
    struct Case {
        const char* what;
        MediaTime time;
        MediaTime start;
        // Tick of the frame before, or empty when there is none yet.
        std::optional<int64_t> previous;
        // Empty when the frame must be refused.
        std::optional<int64_t> ticks;
    };
    // Times are rounded to the nearest tick: 1/24 s is 41.67 ms and becomes 42. Rounding comes
    // before the comparison with the last frame, so 41.01 ms becomes 41 and is refused after 41.
    // INT64_MAX seconds would overflow once counted in milliseconds.
    const Case cases[] = {
        {"first frame", {0, 1000}, {0, 1000}, std::nullopt, 0},
        {"in milliseconds", {41, 1000}, {0, 1000}, 0, 41},
        {"another time scale", {1, 24}, {0, 1000}, 0, 42},
        {"a later session start", {1500, 1000}, {1000, 1000}, std::nullopt, 500},
        {"before the session", {999, 1000}, {1000, 1000}, std::nullopt, std::nullopt},
        {"same time as the last", {41, 1000}, {0, 1000}, 41, std::nullopt},
        {"earlier than the last", {40, 1000}, {0, 1000}, 41, std::nullopt},
        {"rounds to the last", {4101, 100000}, {0, 1000}, 41, std::nullopt},
        {"no time scale", {41, 0}, {0, 1000}, std::nullopt, std::nullopt},
        {"negative time scale", {41, -1000}, {0, 1000}, std::nullopt, std::nullopt},
        {"huge value", {INT64_MAX, 1}, {0, 1000}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::movieTicksForFrame(c.time, c.start, 1000, c.previous), c.ticks) << c.what;
    }
}

TEST(MovieTiming, AFragmentIsDueHalfASecondAfterItsOldestFrameOrAtASecondOfMovie) {
    using Clock = platform::FragmentSchedule::Clock;
    using std::chrono::milliseconds;
    // Read once; the later moments are offsets from it, so the test neither sleeps nor depends on
    // the machine's speed.
    const Clock::time_point t0 = Clock::now();
    platform::FragmentSchedule schedule;
    EXPECT_FALSE(schedule.isDue(t0 + std::chrono::hours(1))) << "nothing to flush";

    schedule.noteFrame(t0, 0);
    schedule.noteFrame(t0 + milliseconds(300), 41);
    EXPECT_FALSE(schedule.isDue(t0 + milliseconds(499)));
    EXPECT_TRUE(schedule.isDue(t0 + milliseconds(500))) << "the oldest frame, not the newest, sets the time";
    EXPECT_EQ(schedule.deadline(), t0 + milliseconds(500));

    schedule.noteFlushed();
    EXPECT_FALSE(schedule.isDue(t0 + std::chrono::hours(1)));

    // Frames faster than real time: a second of movie fills a fragment.
    schedule.noteFrame(t0, 1000);
    // One tick short of the limit: 1999 - 1000 is 999. The next frame makes it 1000, and the
    // fragment is due although only 3 ms have passed on the clock.
    schedule.noteFrame(t0 + milliseconds(1), 1999);
    EXPECT_FALSE(schedule.isDue(t0 + milliseconds(2)));
    schedule.noteFrame(t0 + milliseconds(2), 2000);
    EXPECT_TRUE(schedule.isDue(t0 + milliseconds(3)));
}

}  // namespace
