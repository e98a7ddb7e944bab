/*
 * Times the blur's row pass, its column pass, the two in sequence and a memcpy, so the filters can
 * be read against bare memory traffic. A BlurFrame is built before each timing loop, which keeps
 * allocation and random filling out of the measurement. The blur loops filter that one frame in
 * place, so later iterations start from values that are already blurred.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "settings/capture_settings.h"
#include "engine/driver_decisions.h"
#include "engine/tilt_shift_blur.h"

// Both blur passes at the three frame sizes with the default settings (Blur
// 1.0 and each size's default band), next to a plain copy of the same frame.
namespace {

TiltShiftBlurPass passFor(int width, int height, const AbortFlag& abort) {
    CaptureSettings settings;
    // A height of 1080 sets both flags, 720 sets isHD alone and 480 neither, the combinations the
    // size choices expect.
    settings.isHD = height >= 720 ? 1 : 0;
    settings.isFullHD = height >= 1080 ? 1 : 0;
    const float sigmaMax = blurSigmaMax(settings.isFullHD, settings.isHD, settings.Blur);
    return {width, height, sigmaMax, tiltShiftBandHeight(settings), abort};
}

struct BlurFrame {
    int width, height;
    std::vector<float> floats;
    // Members are initialised in declaration order: width, height and running must stay above
    // pass, which is built from them.
    const AbortFlag running{0};
    TiltShiftBlurPass pass;

    explicit BlurFrame(const benchmark::State& state)
        : width(static_cast<int>(state.range(0))),
          height(static_cast<int>(state.range(1))),
          pass(passFor(width, height, running)) {
        floats.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
        // The fixed seed gives every run the same samples.
        std::mt19937 random(1);
        std::uniform_real_distribution<float> value(0.0f, 1.0f);
        for (float& f : floats) f = value(random);
    }
};

void BM_TiltShiftBlurRows(benchmark::State& state) {
    BlurFrame frame(state);
    for (auto _ : state) {
        tiltShiftBlurRows(frame.floats.data(), frame.pass);
        benchmark::ClobberMemory();
    }
}

void BM_TiltShiftBlurColumns(benchmark::State& state) {
    BlurFrame frame(state);
    for (auto _ : state) {
        tiltShiftBlurColumns(frame.floats.data(), frame.pass);
        benchmark::ClobberMemory();
    }
}

void BM_TiltShiftBlurBothPasses(benchmark::State& state) {
    BlurFrame frame(state);
    for (auto _ : state) {
        tiltShiftBlurRows(frame.floats.data(), frame.pass);
        tiltShiftBlurColumns(frame.floats.data(), frame.pass);
        benchmark::ClobberMemory();
    }
}

void BM_CopyBlurFrame(benchmark::State& state) {
    BlurFrame frame(state);
    std::vector<float> copy(frame.floats.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), frame.floats.data(), copy.size() * sizeof(float));
        // Lets the copy's address escape, so that ClobberMemory makes the compiler treat the
        // copied floats as read.
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}

}  // namespace

// Follows the arrow after BENCHMARK(...), hence the missing one before the first Args. Width comes
// first, matching range(0).
#define FRAME_SIZES Args({640, 480})->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond)
BENCHMARK(BM_TiltShiftBlurRows)->FRAME_SIZES;
BENCHMARK(BM_TiltShiftBlurColumns)->FRAME_SIZES;
BENCHMARK(BM_TiltShiftBlurBothPasses)->FRAME_SIZES;
BENCHMARK(BM_CopyBlurFrame)->FRAME_SIZES;
