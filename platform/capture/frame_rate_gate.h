#pragma once

namespace platform {

// Bounds the rate of delivered frames to one per minimum frame duration on
// average, without halving the rate of a camera that runs slightly faster
// (a 30 fps camera under a 1/24 s bound gives 22.5 fps, not 15). A frame may
// come up to half a duration early; credit is never saved up over a pause, so
// in any stretch of T seconds at most T / duration + 2 frames pass.
class FrameRateGate {
public:
    explicit FrameRateGate(double minFrameDuration = 0) : duration_(minFrameDuration) {}

    // Whether a frame arriving at `time` (seconds, non-decreasing) passes.
    bool admit(double time);
    void reset() { started_ = false; }

private:
    double duration_;
    double due_ = 0;  // the time the next frame is due
    bool started_ = false;
};

}  // namespace platform
