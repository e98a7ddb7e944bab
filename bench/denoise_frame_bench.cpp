#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "settings/capture_settings.h"
#include "support/serial_execution.h"
#include "support/synthetic_picture.h"
#include "engine/denoise_frame.h"
#include "engine/thread_pool.h"

// The noise filter on a whole frame with Noise 1, restoring the picture
// before each run (the restore is not timed).
static void BM_DenoiseFrame(benchmark::State& state) {
    const auto width = static_cast<std::int32_t>(state.range(0));
    const auto height = static_cast<std::int32_t>(state.range(1));
    const AbortFlag running{0};
    const std::vector<float> picture = syntheticPicture(width, height);
    std::vector<float> frame(picture.size());
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(frame.data(), picture.data(), picture.size() * sizeof(float));
        state.ResumeTiming();
        denoiseFrame(frame.data(), {width, height, 1.0f, running});
        benchmark::DoNotOptimize(frame.data());
    }
    state.counters["threads"] = static_cast<double>(engine::concurrency());
}
BENCHMARK(BM_DenoiseFrame)
    ->Args({1920, 1080})
    ->Args({1280, 720})
    ->Args({640, 480})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same on one thread: the plain loop over the tiles.
static void BM_DenoiseFrameSerial(benchmark::State& state) {
    SerialExecutionScope serial;
    BM_DenoiseFrame(state);
}
BENCHMARK(BM_DenoiseFrameSerial)->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
