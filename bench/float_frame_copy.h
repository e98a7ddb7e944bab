#pragma once
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

// The yardstick for the engine's figures: one plain copy of a float frame of
// range(0) x range(1) pixels. Benchmarks register it next to their own.
inline void BM_CopyFloatFrame(benchmark::State& state) {
    const std::size_t floats = static_cast<std::size_t>(state.range(0)) * static_cast<std::size_t>(state.range(1)) * 3;
    std::vector<float> from(floats, 0.5f), to(floats);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), floats * sizeof(float));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(floats * sizeof(float)));
}
