/*
 * Times drawCameraImage against a memcpy of the same number of bytes. Both report bytes per second
 * over the packed frame size, so their figures compare directly. The source picture is built once
 * and shared by the plain and the mirrored run.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/capture/frame_drawing.h"
#include "platform/capture/image_buffer.h"

// Drawing a 1920 x 1080 camera picture into the packed frame buffer, plain and
// mirrored, next to a plain copy of as many bytes.
namespace {

constexpr int width = 1920, height = 1080;
// 1920 * 1080 * 4 = 8,294,400 bytes; casting first forms the product in std::size_t.
constexpr std::size_t frameBytes = static_cast<std::size_t>(width) * height * 4;

platform::ImageBuffer& picture() {
    static platform::ImageBuffer image(width, height, platform::paddedBytesPerRow(width));
    static bool filled = false;
    if (!filled) {
        // Filled row by row, since rows may be padded beyond width * 4. One row holds one value:
        // row 1 holds 13, row 20 holds 260 & 0xFF = 4.
        for (int y = 0; y < height; ++y) std::memset(image.row(y), (y * 13) & 0xFF, static_cast<std::size_t>(width) * 4);
        filled = true;
    }
    return image;
}

void BM_PlainCopy(benchmark::State& state) {
    std::vector<uint8_t> from(frameBytes, 1), to(frameBytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), frameBytes);
        benchmark::DoNotOptimize(to.data());
        // Makes the compiler treat the written bytes as used, so the copy is not dropped.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(frameBytes));
}

void BM_DrawCameraImage(benchmark::State& state) {
    const bool mirror = state.range(0) != 0;
    platform::ImageBuffer& image = picture();
    std::vector<uint8_t> dest(frameBytes);
    for (auto _ : state) {
        platform::drawCameraImage(image, dest.data(), width, height, mirror);
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(frameBytes));
}

}  // namespace

BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawCameraImage)->Arg(0)->Arg(1)->ArgName("mirror")->Unit(benchmark::kMillisecond);
