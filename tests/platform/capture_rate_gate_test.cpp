/*
 * Checks the gate that decides, from a frame's time alone, whether it may pass under a minimum
 * frame duration. Simulated cameras feed it time stamps, so no test has to wait. The rate cases
 * bound the result from both sides: never too many frames in a second, and not far fewer than the
 * camera and the bound allow.
 */
#include "platform/capture/frame_rate_gate.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct RateCase {
    const char* name;
    double duration;       // the minimum frame duration
    double cameraPeriod;   // how often the camera offers a frame
    double jitter;         // +- this much on every other frame
    double lowestRate;     // frames per second that must still pass
};

void PrintTo(const RateCase& c, std::ostream* os) { *os << c.name; }

class FrameRateGateRates : public testing::TestWithParam<RateCase> {};

TEST_P(FrameRateGateRates, PassesNoMoreThanTheBoundInAnyStretchAndNotFarBelowIt) {
    const RateCase c = GetParam();
    platform::FrameRateGate gate(c.duration);
    std::vector<double> passed;
    for (int i = 0; i < 2000; ++i) {
        // Odd frames come late and even ones early by the jitter; the added second keeps the first
        // time above zero.
        const double t = i * c.cameraPeriod + (i % 2 ? c.jitter : -c.jitter) + 1.0;
        if (gate.admit(t)) passed.push_back(t);
    }
    const double span = 2000 * c.cameraPeriod;
    EXPECT_GE(passed.size() / span, c.lowestRate) << c.name;
    // Any one-second stretch holds at most 1 / duration + 2 frames.
    std::size_t first = 0;
    // A sliding window: first moves up until the frames from first to last span less than a
    // second. For 1/24 s the limit is 24 + 2 = 26 frames.
    for (std::size_t last = 0; last < passed.size(); ++last) {
        while (passed[last] - passed[first] >= 1.0) ++first;
        ASSERT_LE(last - first + 1, static_cast<std::size_t>(1.0 / c.duration + 2)) << c.name << " at " << passed[last];
    }
}

// At 24 fps, 2000 frames span 83.3 s, so a floor of 23.9 lets at most 8 be lost, even with jitter.
// From 60 fps, passing every third frame gives 20 per second, just above the 19.9 required.
INSTANTIATE_TEST_SUITE_P(Cameras, FrameRateGateRates,
                         testing::Values(RateCase{"24 fps camera, steady", 1.0 / 24, 1.0 / 24, 0, 23.9},
                                         RateCase{"24 fps camera, jittery", 1.0 / 24, 1.0 / 24, 0.006, 23.9},
                                         RateCase{"30 fps camera", 1.0 / 24, 1.0 / 30, 0, 22},
                                         RateCase{"60 fps camera", 1.0 / 24, 1.0 / 60, 0, 19.9},
                                         RateCase{"1000 fps camera", 1.0 / 24, 0.001, 0, 23.5},
                                         RateCase{"15 fps camera", 1.0 / 24, 1.0 / 15, 0.004, 14.9}));

TEST(FrameRateGate, SavesNoCreditOverAPause) {
    platform::FrameRateGate gate(0.04);
    EXPECT_TRUE(gate.admit(0.0));
    EXPECT_TRUE(gate.admit(5.0));  // after a long pause ...
    int burst = 0;
    // Frames 1 ms apart within one duration of the frame at 5.0; the gate may let one through
    // early, but no more.
    for (double t = 5.001; t < 5.04; t += 0.001) burst += gate.admit(t) ? 1 : 0;
    EXPECT_LE(burst, 1);  // ... a flood of frames gets no extra ones through
}

TEST(FrameRateGate, WithoutADurationEveryFramePasses) {
    platform::FrameRateGate gate(0);
    for (int i = 0; i < 100; ++i) EXPECT_TRUE(gate.admit(i * 1e-4));
}

TEST(FrameRateGate, ResetStartsAfresh) {
    platform::FrameRateGate gate(1.0);
    EXPECT_TRUE(gate.admit(0));
    EXPECT_FALSE(gate.admit(0.1));
    gate.reset();
    // The same time was refused just before, so only the reset can have let it pass.
    EXPECT_TRUE(gate.admit(0.1));
}

}  // namespace
