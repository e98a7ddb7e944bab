#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "settings/capture_settings.h"
#include "engine/engine.h"
#include "engine/thread_pool.h"
#include "float_frame_copy.h"
#include "support/serial_execution.h"
#include "support/synthetic_picture.h"

namespace {

enum Stages { defaults, withVignette, withNoise, dragShutter10 };

// The settings of one configuration at one frame size, as the options screen
// would leave them.
void configure(Stages stages, int width, int height) {
    captureSettings.resetToDefaults();
    captureSettings.Width = width;
    captureSettings.Height = height;
    captureSettings.isHD = width >= 1280;
    captureSettings.isFullHD = width >= 1920;
    if (stages == withVignette || stages == withNoise) {
        captureSettings.isVignette = 1;
        captureSettings.Vignette = 1.0f;
        loadVignetteMask();
    }
    if (stages == withNoise) {
        captureSettings.isNoise = 1;
        captureSettings.Noise = 1.0f;
        captureSettings.Interval = 60000;  // the gate opens at every size
    }
    captureSettings.isDragShutter = stages == dragShutter10;
}

// The camera's picture as R, G, B, A bytes: the benchmarks' common synthetic
// scene, since the noise filter's cost depends on what the picture holds.
std::vector<std::uint8_t> cameraFrame(int width, int height) {
    const std::vector<float> rgb = syntheticPicture(width, height);
    std::vector<std::uint8_t> frame(rgb.size() / 3 * 4, 255);
    for (std::size_t i = 0; i < rgb.size() / 3; ++i) {
        for (std::size_t c = 0; c < 3; ++c) frame[4 * i + c] = static_cast<std::uint8_t>(rgb[3 * i + c] * 255.0f);
    }
    return frame;
}

// One taken frame: ingest (ten of them with drag shutter) and finish.
void runFrame(Stages stages, std::vector<std::uint8_t>& source, std::vector<std::uint8_t>& destination, int width,
              int height) {
    if (stages == dragShutter10) {
        for (int i = 0; i < 10; ++i) ingestFrame(source.data(), width, height, true);
        processFrame(destination.data(), width, height, 1);
    } else {
        ingestFrame(source.data(), width, height, false);
        processFrame(source.data(), width, height, 1);
    }
}

void BM_FramePipeline(benchmark::State& state) {
    const auto stages = static_cast<Stages>(state.range(0));
    const int width = static_cast<int>(state.range(1)), height = static_cast<int>(state.range(2));
    configure(stages, width, height);
    if ((stages == withVignette || stages == withNoise) && (!vignetteMask() || vignetteMask()->width != width)) {
        state.SkipWithError("vignette mask resource missing");
        return;
    }
    const auto camera = cameraFrame(width, height);
    auto source = camera;
    std::vector<std::uint8_t> destination(camera.size(), 0);
    runFrame(stages, source, destination, width, height);  // the arrays exist before timing
    for (auto _ : state) {
        state.PauseTiming();
        source = camera;  // finishing without drag shutter works in place
        state.ResumeTiming();
        runFrame(stages, source, destination, width, height);
        benchmark::ClobberMemory();
    }
    captureSettings.resetToDefaults();
}

// The same frame on one thread: the figure that, divided by a core count,
// tells what a machine with more cores than this one would take.
void BM_FramePipelineSerial(benchmark::State& state) {
    SerialExecutionScope serial;
    BM_FramePipeline(state);
}

// The two passes of the accumulator on their own: conversion and finishing.
void BM_Ingest(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    configure(defaults, width, height);
    const auto camera = cameraFrame(width, height);
    for (auto _ : state) {
        ingestFrame(camera.data(), width, height, false);
        benchmark::ClobberMemory();
    }
}

void BM_Finish(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::vector<float> working(pixels * 3, 0.4f);
    std::vector<std::uint8_t> destination(pixels * 4);
    FinishSettings settings;
    settings.saturate = true;
    for (auto _ : state) {
        finishFrame(working.data(), destination.data(), pixels, settings);
        benchmark::ClobberMemory();
    }
}

long statusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
    }
    return -1;
}

// Peak resident memory of one frame at 1920x1080 with every stage on (and
// with drag shutter, which needs the second array): the peak is reset first
// and read after, with the camera frame allocated before the reset.
void BM_PeakMemory1080(benchmark::State& state) {
    const auto stages = static_cast<Stages>(state.range(0));
    const int width = 1920, height = 1080;
    frameAccumulator().release();
    auto source = cameraFrame(width, height);
    std::vector<std::uint8_t> destination(source.size(), 0);
    configure(stages, width, height);
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = statusKilobytes("VmRSS:");
    for (auto _ : state) runFrame(stages, source, destination, width, height);
    const long peak = statusKilobytes("VmHWM:");
    const FrameAccumulator& acc = frameAccumulator();
    const double arrays = acc.accumulationLength * sizeof(float) * (acc.separateWorkingBuffer ? 2.0 : 1.0);
    state.counters["engine_arrays_MB"] = arrays / 1e6;
    state.counters["peak_rise_MB"] = static_cast<double>(peak - before) / 1e3;
    state.counters["process_peak_MB"] = static_cast<double>(peak) / 1e3;
    captureSettings.resetToDefaults();
}

void sizes(benchmark::internal::Benchmark* b) {
    for (int stages : {defaults, withVignette, withNoise, dragShutter10}) {
        b->Args({stages, 640, 480})->Args({stages, 1280, 720})->Args({stages, 1920, 1080});
    }
    b->ArgNames({"stages", "w", "h"});
}

}  // namespace

// stages: 0 defaults (blur, saturation), 1 + vignette, 2 + vignette + noise, 3 drag shutter, 10 frames summed.
BENCHMARK(BM_PeakMemory1080)->Arg(withNoise)->Arg(dragShutter10)->ArgName("stages")->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FramePipeline)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FramePipelineSerial)
    ->Args({withNoise, 1920, 1080})
    ->ArgNames({"stages", "w", "h"})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Ingest)->Args({640, 480})->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Finish)->Args({640, 480})->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyFloatFrame)->Args({640, 480})->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();
