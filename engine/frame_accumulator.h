#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

// The engine's one process-wide state: the float frames (R, G, B interleaved,
// rows packed) that ingestFrame fills and processFrame finishes. Without drag
// shutter workingBuffer is accumulationBuffer itself; with it, a second array
// into which processFrame copies the sum so that the camera can go on adding.
struct FrameAccumulator {
    std::unique_ptr<float[]> accumulationBuffer;
    std::unique_ptr<float[]> separateWorkingBuffer;  // only with drag shutter
    float* workingBuffer = nullptr;                  // what the stages filter
    std::uint32_t accumulationLength = 0;            // floats in each array: 3 x width x height
    std::atomic<float> accumulatedFrames{0.0f};      // frames in the sum; the divisor of the average
    std::atomic<std::uint8_t> restartAccumulation{0};  // the next ingest overwrites
    std::atomic_flag accumulationBusy;                 // held for an ingest and for the copy of the sum

    // Back to the state at start: no arrays, count 0, flags clear.
    void release();
};

FrameAccumulator& frameAccumulator();

// Decisions of the per-frame driver, from the settings of the moment.
// The tilt-shift blur's strongest sigma for the frame size.
float blurSigmaMax(bool isFullHD, bool isHD, float blur);
// Whether the interval leaves the noise filter time enough at this frame size.
bool noiseGateOpens(bool isFullHD, bool isHD, std::int32_t intervalMs);

struct FinishSettings {
    bool dragShutter = false;  // divide by the count, alpha 255
    float divisor = 1.0f;
    bool saturate = false;
    float saturation = 1.0f;
};

// Writes `pixels` finished pixels from a float frame as B, G, R (and alpha
// with drag shutter) bytes: the average, the saturation boost around the
// pixel's mean, then the clamp to 0..1 and the truncation to a byte.
void finishFrame(const float* working, std::uint8_t* destination, std::size_t pixels, const FinishSettings& settings);
