#include "engine/frame_accumulator.h"

#include <chrono>
#include <limits>
#include <new>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "settings/capture_settings.h"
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

#if defined(__SSE2__)
// Four source pixels as the twelve floats R, G, B, R, G, B, ... of the frame,
// each byte converted and scaled exactly as in the plain loop.
inline void convertFour(const std::uint8_t* source, __m128 out[3]) {
    const __m128i zero = _mm_setzero_si128();
    const __m128 scale = _mm_set1_ps(byteScale);
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
    const __m128i low = _mm_unpacklo_epi8(bytes, zero), high = _mm_unpackhi_epi8(bytes, zero);
    const __m128 p0 = _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(low, zero)), scale);
    const __m128 p1 = _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(low, zero)), scale);
    const __m128 p2 = _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(high, zero)), scale);
    const __m128 p3 = _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(high, zero)), scale);
    const __m128 b0r1 = _mm_shuffle_ps(p0, p1, _MM_SHUFFLE(0, 0, 2, 2));
    const __m128 b2r3 = _mm_shuffle_ps(p2, p3, _MM_SHUFFLE(0, 0, 2, 2));
    out[0] = _mm_shuffle_ps(p0, b0r1, _MM_SHUFFLE(2, 0, 1, 0));  // R0 G0 B0 R1
    out[1] = _mm_shuffle_ps(p1, p2, _MM_SHUFFLE(1, 0, 2, 1));    // G1 B1 R2 G2
    out[2] = _mm_shuffle_ps(b2r3, p3, _MM_SHUFFLE(2, 1, 2, 0));  // B2 R3 G3 B3
}
#endif

template <bool adding>
void convertRange(float* sum, const std::uint8_t* source, std::size_t begin, std::size_t end) {
    std::size_t i = begin;
#if defined(__SSE2__)
    for (; i + 4 <= end; i += 4) {
        __m128 v[3];
        convertFour(source + 4 * i, v);
        float* out = sum + 3 * i;
        for (int k = 0; k < 3; ++k) {
            if constexpr (adding) v[k] = _mm_add_ps(_mm_loadu_ps(out + 4 * k), v[k]);
            _mm_storeu_ps(out + 4 * k, v[k]);
        }
    }
#endif
    for (; i < end; ++i) {
        for (std::size_t c = 0; c < 3; ++c) {
            const float value = static_cast<float>(source[4 * i + c]) * byteScale;
            if constexpr (adding) {
                sum[3 * i + c] += value;
            } else {
                sum[3 * i + c] = value;
            }
        }
    }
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
        convertFrame<true>(acc.accumulationBuffer.get(), source, pixels);
        return;
    }
    acc.accumulatedFrames = 1.0f;
    acc.restartAccumulation = 0;
    convertFrame<false>(acc.accumulationBuffer.get(), source, pixels);
}
