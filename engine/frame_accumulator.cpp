#include "engine/frame_accumulator.h"

#include <chrono>
#include <cstring>
#include <limits>
#include <new>
#include <thread>

#include "engine/reference/accumulator_reference.h"
#include "engine/simd_lanes.h"
#include "engine/thread_pool.h"

namespace {

constexpr std::size_t pixelsPerChunk = 16384;
constexpr auto ingestRetry = std::chrono::milliseconds(1);
constexpr auto finishRetry = std::chrono::seconds(1);

// Takes the flag by one test-and-set; while another holds it, sleeps `retry`
// and tries again, counted among the waiters.
void takeBusy(FrameAccumulator& acc, std::chrono::milliseconds retry) {
    if (!acc.accumulationBusy.test_and_set()) return;
    acc.busyWaiters.fetch_add(1);
    while (acc.accumulationBusy.test_and_set()) std::this_thread::sleep_for(retry);
    acc.busyWaiters.fetch_sub(1);
}

// Holds accumulationBusy for a whole ingest, also when an allocation throws.
class BusyHold {
public:
    explicit BusyHold(FrameAccumulator& acc) : flag_(acc.accumulationBusy) { takeBusy(acc, ingestRetry); }
    ~BusyHold() { flag_.clear(); }
    BusyHold(const BusyHold&) = delete;
    BusyHold& operator=(const BusyHold&) = delete;

private:
    std::atomic_flag& flag_;
};

bool layoutFits(const FrameAccumulator& acc, std::uint32_t length, bool dragShutterLayout) {
    if (!acc.accumulationBuffer || acc.accumulationLength != length) return false;
    const bool shared = acc.workingBuffer == acc.accumulationBuffer.get();
    return dragShutterLayout ? !shared : shared;
}

void dropArrays(FrameAccumulator& acc) {
    acc.workingBuffer = nullptr;
    acc.separateWorkingBuffer.reset();
    acc.accumulationBuffer.reset();
    acc.accumulationLength = 0;
    acc.accumulatedFrames = 0.0f;
}

std::shared_ptr<float[]> newArray(std::uint32_t length) {
    // Allocated as an array of its own, aligned as operator new aligns it.
    return std::shared_ptr<float[]>(std::make_unique_for_overwrite<float[]>(length));
}

// The old arrays go first. If an allocation fails the record is left empty
// and the failure goes on to the caller.
void replaceArrays(FrameAccumulator& acc, std::uint32_t length, bool dragShutterLayout) {
    dropArrays(acc);
    auto accumulation = newArray(length);
    std::shared_ptr<float[]> working;
    if (dragShutterLayout) working = newArray(length);
    acc.accumulationLength = length;
    acc.accumulationBuffer = std::move(accumulation);
    acc.separateWorkingBuffer = std::move(working);
    acc.workingBuffer = dragShutterLayout ? acc.separateWorkingBuffer.get() : acc.accumulationBuffer.get();
}

// Four source pixels as the twelve floats R, G, B, R, G, B, ... of the frame,
// each byte converted and scaled exactly as reference::convertPixel does.
inline void convertFour(const std::uint8_t* source, Float4 out[3]) {
    const Float4 scale = spreadFloat4(reference::byteScale);
    const Bytes16 bytes = loadBytes16(source);
    const UInt16x8 low = lowBytesWidened(bytes), high = highBytesWidened(bytes);
    const Float4 p0 = floatsOf(lowWordsWidened(low)) * scale;
    const Float4 p1 = floatsOf(highWordsWidened(low)) * scale;
    const Float4 p2 = floatsOf(lowWordsWidened(high)) * scale;
    const Float4 p3 = floatsOf(highWordsWidened(high)) * scale;
    const Float4 b0r1 = __builtin_shufflevector(p0, p1, 2, 2, 4, 4);
    const Float4 b2r3 = __builtin_shufflevector(p2, p3, 2, 2, 4, 4);
    out[0] = __builtin_shufflevector(p0, b0r1, 0, 1, 4, 6);  // R0 G0 B0 R1
    out[1] = __builtin_shufflevector(p1, p2, 1, 2, 4, 5);    // G1 B1 R2 G2
    out[2] = __builtin_shufflevector(b2r3, p3, 0, 2, 5, 6);  // B2 R3 G3 B3
}

template <bool adding>
void convertRange(float* sum, const std::uint8_t* source, std::size_t begin, std::size_t end) {
    std::size_t i = begin;
    for (; i + 4 <= end; i += 4) {
        Float4 v[3];
        convertFour(source + 4 * i, v);
        float* out = sum + 3 * i;
        _Pragma("GCC unroll 3") for (int k = 0; k < 3; ++k) {
            if constexpr (adding) v[k] = loadFloat4(out + 4 * k) + v[k];
            storeFloat4(out + 4 * k, v[k]);
        }
    }
    for (; i < end; ++i) reference::convertPixel(sum + 3 * i, source + 4 * i, adding);
}

// Captures one reference only, so that handing the pass to the pool
// allocates nothing per frame.
template <bool adding>
void convertFrame(float* sum, const std::uint8_t* source, std::size_t pixels) {
    struct {
        float* sum;
        const std::uint8_t* source;
    } const pass{sum, source};
    engine::parallelFor(pixels, pixelsPerChunk, [&pass](std::size_t begin, std::size_t end) {
        convertRange<adding>(pass.sum, pass.source, begin, end);
    });
}

}  // namespace

FrameAccumulator& frameAccumulator() {
    static FrameAccumulator accumulator;
    return accumulator;
}

void FrameAccumulator::release() {
    dropArrays(*this);
    restartAccumulation = 0;
    accumulationBusy.clear();
}

void FrameAccumulator::ingest(const std::uint8_t* source, std::int32_t width, std::int32_t height, bool add,
                              bool dragShutterLayout) {
    if (!source || width < 1 || height < 1) return;
    BusyHold hold(*this);

    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (pixels > std::numeric_limits<std::uint32_t>::max() / 3) throw std::bad_alloc();
    const auto length = static_cast<std::uint32_t>(3 * pixels);

    const bool replaced = !layoutFits(*this, length, dragShutterLayout);
    if (replaced) replaceArrays(*this, length, dragShutterLayout);
    try {
        if (!replaced && accumulatedFrames.load() != 0.0f && add && !restartAccumulation.load()) {
            accumulatedFrames = accumulatedFrames.load() + 1.0f;
            convertFrame<true>(accumulationBuffer.get(), source, pixels);
            return;
        }
        accumulatedFrames = 1.0f;
        restartAccumulation = 0;
        convertFrame<false>(accumulationBuffer.get(), source, pixels);
    } catch (...) {
        // Part of the frame is in the sum and part is not: no finish may see it.
        dropArrays(*this);
        throw;
    }
}

FrameInHand FrameAccumulator::takeForFinish(std::size_t pixels, bool dragShutter) {
    takeBusy(*this, finishRetry);
    FrameInHand hand;
    const bool fits = accumulationBuffer && accumulationLength == 3 * pixels;
    if (dragShutter && fits && separateWorkingBuffer) {
        // One block copy under the flag; the camera goes on adding meanwhile.
        std::memcpy(separateWorkingBuffer.get(), accumulationBuffer.get(), accumulationLength * sizeof(float));
        hand.array_ = separateWorkingBuffer;
        hand.divisor_ = accumulatedFrames.load();
    } else if (!dragShutter && fits) {
        hand.array_ = accumulationBuffer;  // filtered in place: the flag stays held
        hand.heldFlag_ = &accumulationBusy;
        return hand;
    }
    accumulationBusy.clear();
    return hand;
}

FrameInHand::FrameInHand(FrameInHand&& other) noexcept
    : array_(std::move(other.array_)), divisor_(other.divisor_), heldFlag_(other.heldFlag_) {
    other.heldFlag_ = nullptr;
}

FrameInHand::~FrameInHand() {
    if (heldFlag_) heldFlag_->clear();
}
