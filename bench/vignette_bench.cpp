#include <benchmark/benchmark.h>

#include <vector>

#include "settings/capture_settings.h"
#include "engine/engine.h"
#include "float_frame_copy.h"

namespace {

// Loads the shipped mask for the frame size in the arguments.
void loadMaskFor(int width) {
    captureSettings.isHD = width >= 1280;
    captureSettings.isFullHD = width >= 1920;
    loadVignetteMask();
}

void BM_ApplyVignette(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    loadMaskFor(width);
    const auto mask = vignetteMask();
    if (!mask || mask->width != width) {
        state.SkipWithError("vignette mask resource missing");
        return;
    }
    // Strength 1 on a frame of ones would sink towards zero over many runs;
    // a strength of 0 keeps the values while doing the same work.
    std::vector<float> frame(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, 0.5f);
    const AbortFlag running{0};
    for (auto _ : state) {
        applyVignette(frame.data(), {mask.get(), width, height, 0.0f, running});
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(frame.size() * sizeof(float)));
}

}  // namespace

BENCHMARK(BM_ApplyVignette)->Args({640, 480})->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyFloatFrame)->Args({640, 480})->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();
