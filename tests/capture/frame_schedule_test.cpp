/*
 * Checks the decision taken for a camera frame: whether it is due for the movie, whether it is
 * dropped, and what the label shows. Most tests pass scheduleFrame a local state and made-up time
 * stamps, so no real time passes; the state carries over from call to call, which makes the order
 * of the frames matter. The last tests turn to the global frameSchedule, which the camera thread
 * and a starting recording both change, and to the clock itself.
 */
#include "app/capture/frame_schedule.h"

#include <gtest/gtest.h>

#include <sys/time.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

// Large enough that kStart - 5000 stays above zero, so the tests choose for themselves when a
// stamp wraps.
constexpr std::uint32_t kStart = 5'000'000;

struct Step {
    std::uint32_t at;  // ms after the start of the recording
    bool dropped;
    bool due;
    std::uint32_t countdownAfter;
    std::uint32_t lastFrameAfter;  // ms after the start
};

// Frames every 40 ms at an interval of 1000 ms, recording from the start.
std::vector<Step> countdownTable(bool dragShutter) {
    std::vector<Step> steps;
    // Each countdown frame takes off the whole time since the start, not the time since the frame
    // before: 1000 - 40 = 960, 960 - 80 = 880, 880 - 120 = 760, down to 160 - 280, which stops at
    // 0. That is why the last frame time stays at 0 ms here.
    const std::uint32_t left[] = {960, 880, 760, 600, 400, 160, 0};
    for (int i = 0; i < 7; ++i) steps.push_back({40u * (i + 1), false, true, left[i], 0});
    // Between due frames drag shutter keeps the frames, since they add to the sum, while without
    // it they are dropped.
    for (std::uint32_t t = 320; t < 1000; t += 40) steps.push_back({t, !dragShutter, false, 0, 0});
    // The interval is measured from the start, not from the end of the countdown, and 1000 ms
    // elapsed already count as passed.
    steps.push_back({1000, false, true, 0, 1000});
    for (std::uint32_t t = 1040; t < 2000; t += 40) steps.push_back({t, !dragShutter, false, 0, 1000});
    steps.push_back({2000, false, true, 0, 2000});
    return steps;
}

class CountdownThenInterval : public testing::TestWithParam<bool> {};

TEST_P(CountdownThenInterval, SevenCountdownFramesThenOneFramePerInterval) {
    const bool dragShutter = GetParam();
    ScheduleState state{1000, kStart};
    for (const Step& step : countdownTable(dragShutter)) {
        const FrameScheduling s = scheduleFrame(state, kStart + step.at, true, 1000, dragShutter);
        EXPECT_EQ(s.dropped, step.dropped) << "frame at " << step.at << " ms";
        EXPECT_EQ(s.due, step.due) << "frame at " << step.at << " ms";
        EXPECT_EQ(state.startCountdown, step.countdownAfter) << "frame at " << step.at << " ms";
        EXPECT_EQ(state.lastFrameTime, kStart + step.lastFrameAfter) << "frame at " << step.at << " ms";
    }
}

INSTANTIATE_TEST_SUITE_P(DragShutter, CountdownThenInterval, testing::Bool());

TEST(FrameSchedule, LabelShowsTheCountdownThenTheTimeLeftOfTheInterval) {
    ScheduleState state{1000, kStart};
    EXPECT_FLOAT_EQ(scheduleFrame(state, kStart + 40, true, 1000, false).nextFrameSeconds, 0.96f);
    // Runs the other six countdown frames; the label then shows (1000 - 320) / 1000 = 0.68.
    for (std::uint32_t t = 80; t <= 280; t += 40) scheduleFrame(state, kStart + t, true, 1000, false);
    ASSERT_EQ(state.startCountdown, 0u);
    EXPECT_FLOAT_EQ(scheduleFrame(state, kStart + 320, true, 1000, false).nextFrameSeconds, 0.68f);
    // No frame was taken at 1000 ms, so 1040 ms have elapsed and the label value is -0.04.
    const FrameScheduling passed = scheduleFrame(state, kStart + 1040, true, 1000, false);
    EXPECT_TRUE(passed.due);
    EXPECT_LT(passed.nextFrameSeconds, 0.0f) << "negative once the interval has passed: the label is blank";
}

TEST(FrameSchedule, IntervalZeroTakesEveryFrameAfterTheCountdown) {
    ScheduleState state{0, kStart};
    for (std::uint32_t t = 0; t < 200; t += 40) {
        const FrameScheduling s = scheduleFrame(state, kStart + t, true, 0, false);
        EXPECT_TRUE(s.due) << t;
        EXPECT_FALSE(s.dropped) << t;
        EXPECT_EQ(state.lastFrameTime, kStart + t);
    }
}

TEST(FrameSchedule, WallClockSetBackMakesTheNextFrameDue) {
    ScheduleState state{0, kStart};
    // The unsigned difference is 4294962296 ms, far above 60000. Taking the frame also moves the
    // last frame time to the new clock, so later intervals are measured from there.
    const FrameScheduling s = scheduleFrame(state, kStart - 5000, true, 60000, false);
    EXPECT_TRUE(s.due) << "the elapsed time wraps to a very large number";
    EXPECT_LT(s.nextFrameSeconds, 0.0f);
    EXPECT_EQ(state.lastFrameTime, kStart - 5000);
}

TEST(FrameSchedule, StampsThatWrapAroundStillMeasureTheTimeBetween) {
    ScheduleState state{0, 0xFFFFFF00u};
    EXPECT_FALSE(scheduleFrame(state, 0xFFFFFF00u + 256u, true, 1000, false).due) << "256 ms elapsed";
    // The stamp itself is 1256, yet the difference is 1512. The frame before was not due and so
    // left the last frame time alone.
    EXPECT_TRUE(scheduleFrame(state, 0xFFFFFF00u + 1512u, true, 1000, false).due) << "1512 ms elapsed";
    EXPECT_EQ(state.lastFrameTime, 0xFFFFFF00u + 1512u);
}

TEST(FrameSchedule, NotRecordingNothingIsDueAndTheLastFrameTimeFollowsEveryFrame) {
    ScheduleState state{0, kStart};
    for (std::uint32_t t = 40; t < 400; t += 40) {
        const FrameScheduling s = scheduleFrame(state, kStart + t, false, 1000, false);
        EXPECT_FALSE(s.due);
        EXPECT_FALSE(s.dropped) << "frames feed the live preview";
        // In a recording, by contrast, this time moves with a frame taken after the countdown and
        // stands still otherwise.
        EXPECT_EQ(state.lastFrameTime, kStart + t);
    }
}

TEST(FrameSchedule, ACountdownLeftRunningAfterAStopRunsOutWithoutADueFrame) {
    ScheduleState state{1000, kStart};
    // Seven frames are enough because the last frame time stands still during a countdown: 40 + 80
    // + ... + 280 = 1120 ms are taken off.
    for (std::uint32_t t = 40; t <= 280; t += 40) EXPECT_FALSE(scheduleFrame(state, kStart + t, false, 1000, false).due);
    EXPECT_EQ(state.startCountdown, 0u);
}

// A damaged store can hold a negative interval: it counts as 0, so a
// recording still takes frames, and the stored value is not touched here.
TEST(FrameSchedule, NegativeIntervalCountsAsZero) {
    EXPECT_EQ(intervalInUse(-1), 0);
    // The smallest 32-bit value, written as a difference because 2147483648 does not fit an int.
    EXPECT_EQ(intervalInUse(-2147483647 - 1), 0);
    EXPECT_EQ(intervalInUse(0), 0);
    EXPECT_EQ(intervalInUse(1000), 1000);
    ScheduleState state{0, kStart};
    for (std::uint32_t t = 40; t < 200; t += 40) {
        const FrameScheduling s = scheduleFrame(state, kStart + t, true, -5000, false);
        EXPECT_TRUE(s.due) << t;
        // Each frame is taken, so 40 ms have elapsed at the next one: (0 - 40) / 1000.
        EXPECT_FLOAT_EQ(s.nextFrameSeconds, -0.04f);
    }
}

TEST(FrameSchedule, RestartSetsTheCountdownAndTheStartTime) {
    frameSchedule = ScheduleState{};
    const std::uint32_t before = currentTimeStamp();
    restartFrameSchedule();
    const ScheduleState state = frameSchedule.load();
    EXPECT_EQ(state.startCountdown, 1000u);
    // Unsigned, so a start time earlier than the first stamp would wrap to a huge value and fail
    // as well.
    EXPECT_LE(state.lastFrameTime - before, 1000u);
}

// A frame that read the state just before a recording started must not write
// the old state back: the countdown would be lost and the first frame of the
// movie would wait for a whole interval.
TEST(FrameSchedule, ARestartIsNeverLostToAFrameRunningMeanwhile) {
    // The clock stands still, so frames after the restart leave its countdown
    // whole; only a frame that wrote the state from before the restart back
    // over it can bring it to 0.
    constexpr std::uint32_t now = 5000;
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> frames{0};
    std::thread camera([&] {
        while (!stop.load()) {
            scheduleCameraFrame(now, false, 60000, false);
            frames.fetch_add(1);
        }
    });
    const auto waitForFrames = [&](std::uint64_t count) {
        const std::uint64_t until = frames.load() + count;
        while (frames.load() < until) std::this_thread::yield();
    };
    int lost = 0;
    for (int i = 0; i < 2000; ++i) {
        // Puts a countdown of 0 in place, so that a frame can pick up an old state that differs
        // from the restarted one.
        frameSchedule = ScheduleState{};
        waitForFrames(1);
        restartFrameSchedule(now);
        // The first frame counted may have read its state before the restart; the second began
        // after the first had finished. Any stale write is therefore done before the check.
        waitForFrames(2);
        if (frameSchedule.load().startCountdown != 1000) ++lost;
    }
    stop = true;
    camera.join();
    EXPECT_EQ(lost, 0);
}

TEST(FrameSchedule, StampsAreTheWallClockInMillisecondsKeptIn32Bits) {
    timeval now{};
    gettimeofday(&now, nullptr);
    // The seconds are widened to 64 bits before the multiplication, and the result is cut to 32
    // bits at the end.
    const auto expected = static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000 + now.tv_usec / 1000);
    EXPECT_LE(currentTimeStamp() - expected, 1000u);
}

}  // namespace
