#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

class FrameInHand;

// The engine's one process-wide state: the float frames (R, G, B interleaved,
// rows packed) that ingestFrame fills and processFrame finishes. Without drag
// shutter workingBuffer is accumulationBuffer itself; with it, a second array
// into which processFrame copies the sum so that the camera can go on adding.
//
// Who touches what: the arrays, workingBuffer and accumulationLength are
// replaced, written and read only by the holder of accumulationBusy. An
// ingest holds it throughout. A finish holds it for the copy of the sum with
// drag shutter, and throughout without, when it filters the sum itself. A
// finish keeps a reference of its own to the array it filters, so that an
// ingest that replaces the arrays meanwhile only drops the record's
// reference, and the array goes once the finish lets go of it.
struct FrameAccumulator {
    std::shared_ptr<float[]> accumulationBuffer;
    std::shared_ptr<float[]> separateWorkingBuffer;  // only with drag shutter
    float* workingBuffer = nullptr;                  // what the stages filter
    std::uint32_t accumulationLength = 0;            // floats in each array: 3 x width x height
    std::atomic<float> accumulatedFrames{0.0f};      // frames in the sum; the divisor of the average
    std::atomic<std::uint8_t> restartAccumulation{0};  // the next ingest overwrites
    std::atomic_flag accumulationBusy;                 // see above
    std::atomic<std::uint32_t> busyWaiters{0};         // threads now waiting to take accumulationBusy

    // ingestFrame's work: the frame overwrites the sum or, when `add` is set
    // and nothing asks for a restart, is added to it; the arrays are first
    // replaced when the frame size or the drag-shutter layout has changed.
    // Throws std::bad_alloc when the arrays cannot be had; a failure leaves
    // no arrays at all (the next frame builds them afresh), never a half
    // replaced or half converted sum.
    void ingest(const std::uint8_t* source, std::int32_t width, std::int32_t height, bool add, bool dragShutterLayout);

    // The frame a finish of `pixels` pixels filters, taken under
    // accumulationBusy: with drag shutter a copy of the sum in the working
    // array, otherwise the sum itself, with the flag held until the hand is
    // let go. An empty hand when there is no frame of that size to finish.
    FrameInHand takeForFinish(std::size_t pixels, bool dragShutter);

    // Back to the state at start: no arrays, count 0, flags clear.
    void release();
};

FrameAccumulator& frameAccumulator();

// A float frame in the hands of one finish: valid for as long as the hand
// lives, whatever the camera ingests meanwhile.
class FrameInHand {
public:
    FrameInHand() = default;
    FrameInHand(FrameInHand&& other) noexcept;
    FrameInHand& operator=(FrameInHand&&) = delete;
    ~FrameInHand();

    explicit operator bool() const { return static_cast<bool>(array_); }
    float* image() const { return array_.get(); }
    float divisor() const { return divisor_; }  // frames in the sum; 1 without drag shutter

private:
    friend struct FrameAccumulator;
    std::shared_ptr<float[]> array_;
    float divisor_ = 1.0f;
    std::atomic_flag* heldFlag_ = nullptr;  // accumulationBusy while the hand holds it
};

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
