#include "engine/frame_accumulator.h"

#include <chrono>
#include <limits>
#include <new>
#include <thread>

#include "app/settings/capture_settings.h"
#include "engine/engine.h"
#include "engine/thread_pool.h"

namespace {

constexpr float byteScale = 1.0f / 255.0f;
constexpr std::size_t pixelsPerChunk = 16384;

// Holds accumulationBusy for a whole ingest, also when an allocation throws.
class BusyHold {
public:
    explicit BusyHold(std::atomic_flag& flag) : flag_(flag) {
        while (flag_.test_and_set()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~BusyHold() { flag_.clear(); }
    BusyHold(const BusyHold&) = delete;
    BusyHold& operator=(const BusyHold&) = delete;

private:
    std::atomic_flag& flag_;
};

bool layoutFits(const FrameAccumulator& acc, std::uint32_t length, bool dragShutterSetting) {
    if (!acc.accumulationBuffer || acc.accumulationLength != length) return false;
    const bool shared = acc.workingBuffer == acc.accumulationBuffer.get();
    return dragShutterSetting ? !shared : shared;
}

// The old arrays go first. If an allocation fails the record is left empty
// and the failure goes on to the caller.
void replaceArrays(FrameAccumulator& acc, std::uint32_t length, bool dragShutterSetting) {
    acc.workingBuffer = nullptr;
    acc.separateWorkingBuffer.reset();
    acc.accumulationBuffer.reset();
    acc.accumulationLength = 0;
    acc.accumulatedFrames = 0.0f;
    auto accumulation = std::make_unique_for_overwrite<float[]>(length);
    std::unique_ptr<float[]> working;
    if (dragShutterSetting) working = std::make_unique_for_overwrite<float[]>(length);
    acc.accumulationLength = length;
    acc.accumulationBuffer = std::move(accumulation);
    acc.separateWorkingBuffer = std::move(working);
    acc.workingBuffer = dragShutterSetting ? acc.separateWorkingBuffer.get() : acc.accumulationBuffer.get();
}

// The passes capture one reference only, so that handing them to the pool
// allocates nothing per frame.
struct Pass {
    float* sum;
    const std::uint8_t* source;
};

void overwrite(float* sum, const std::uint8_t* source, std::size_t pixels) {
    const Pass pass{sum, source};
    engine::parallelFor(pixels, pixelsPerChunk, [&pass](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            for (std::size_t c = 0; c < 3; ++c)
                pass.sum[3 * i + c] = static_cast<float>(pass.source[4 * i + c]) * byteScale;
        }
    });
}

void add(float* sum, const std::uint8_t* source, std::size_t pixels) {
    const Pass pass{sum, source};
    engine::parallelFor(pixels, pixelsPerChunk, [&pass](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            for (std::size_t c = 0; c < 3; ++c)
                pass.sum[3 * i + c] += static_cast<float>(pass.source[4 * i + c]) * byteScale;
        }
    });
}

}  // namespace

FrameAccumulator& frameAccumulator() {
    static FrameAccumulator accumulator;
    return accumulator;
}

void FrameAccumulator::release() {
    workingBuffer = nullptr;
    separateWorkingBuffer.reset();
    accumulationBuffer.reset();
    accumulationLength = 0;
    accumulatedFrames = 0.0f;
    restartAccumulation = 0;
    accumulationBusy.clear();
}

void ingestFrame(const std::uint8_t* source, std::int32_t width, std::int32_t height, bool dragShutter) {
    if (!source || width < 1 || height < 1) return;
    FrameAccumulator& acc = frameAccumulator();
    BusyHold hold(acc.accumulationBusy);

    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (pixels > std::numeric_limits<std::uint32_t>::max() / 3) throw std::bad_alloc();
    const auto length = static_cast<std::uint32_t>(3 * pixels);

    const bool dragShutterSetting = captureSettings.isDragShutter != 0;
    const bool replaced = !layoutFits(acc, length, dragShutterSetting);
    if (replaced) replaceArrays(acc, length, dragShutterSetting);

    if (!replaced && acc.accumulatedFrames.load() != 0.0f && dragShutter && !acc.restartAccumulation.load()) {
        acc.accumulatedFrames = acc.accumulatedFrames.load() + 1.0f;
        add(acc.accumulationBuffer.get(), source, pixels);
        return;
    }
    acc.accumulatedFrames = 1.0f;
    acc.restartAccumulation = 0;
    overwrite(acc.accumulationBuffer.get(), source, pixels);
}
