/*
 * Measures how fast the asset writer accepts camera-sized frames. A few generated pictures are
 * wrapped in pixel buffers and appended in turn through the adaptor, at three frame sizes with a
 * bit rate for each. The writer's steps keep a fixed order: add the input, start writing, open the
 * session at time 0, append, finish. The report sets the frame rate beside the 24 that are needed.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/media/asset_writer.h"
#include "platform/media/asset_writer_input.h"
#include "platform/media/pixel_buffer.h"
#include "platform/media/pixel_buffer_adaptor.h"

namespace {

// Camera-like frames: smooth shading with some grain, moving a little each frame.
std::vector<std::vector<uint8_t>> sampleFrames(int width, int height, int count) {
    std::vector<std::vector<uint8_t>> frames;
    // A fixed seed gives the same pictures on each run, so figures stay comparable.
    uint32_t grain = 12345;
    for (int f = 0; f < count; ++f) {
        std::vector<uint8_t> bgra(static_cast<size_t>(width) * height * 4);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // A linear congruential step; the unsigned product wraps modulo 2^32 by
                // definition.
                grain = grain * 1664525u + 1013904223u;
                // Takes the top three bits, giving 0 to 7; the low bits of such a generator repeat
                // after short periods.
                const int noise = static_cast<int>(grain >> 29);
                uint8_t* p = &bgra[(static_cast<size_t>(y) * width + x) * 4];
                // The mask wraps values past 255: in frame 7 at width 1920, x = 1919 gives 1947 *
                // 255 / 1920 = 258, which becomes 2 when noise is 0.
                p[0] = static_cast<uint8_t>(((x + f * 4) * 255 / width + noise) & 255);
                p[1] = static_cast<uint8_t>((y * 255 / height + noise) & 255);
                p[2] = static_cast<uint8_t>(((x + y) / 8 + f * 3) & 255);
                p[3] = 255;
            }
        }
        frames.push_back(std::move(bgra));
    }
    return frames;
}

// Appends frames as a recording at an interval of 0 does: wait until the
// input is ready, append, move the clock on by 1/24 s. A rate at or above 24
// frames a second keeps up with the camera.
void BM_AppendFrames(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const double bitRate = static_cast<double>(state.range(2));
    const auto frames = sampleFrames(width, height, 8);
    const std::string path =
        (std::filesystem::temp_directory_path() / ("movie_writer_bench_" + std::to_string(getpid()) + ".mp4")).string();

    auto writer = platform::AssetWriter::create(path, platform::FileTypeQuickTimeMovie);
    platform::VideoOutputSettings settings;
    settings.width = width;
    settings.height = height;
    settings.averageBitRate = bitRate;
    auto input = platform::AssetWriterInput::create(platform::MediaTypeVideo, settings);
    input->setExpectsMediaDataInRealTime(true);
    auto adaptor = platform::PixelBufferAdaptor::create(input, platform::PixelFormatBGRA);
    // The tests run left to right, so a null writer is never used and writing does not start when
    // the input is refused.
    if (!writer || !writer->addInput(input) || !writer->startWriting()) {
        state.SkipWithError("cannot start the writer");
        return;
    }
    writer->startSessionAtSourceTime(platform::MediaTime(0, 1000));

    float clock = 0.0f;
    size_t index = 0;
    for (auto _ : state) {
        // createWithBytes is given a mutable pointer, hence the const_cast. The eight frames are
        // reused in turn, and being declared before the writer they are destroyed after it.
        auto& bgra = const_cast<std::vector<uint8_t>&>(frames[index++ % frames.size()]);
        auto buffer = platform::PixelBuffer::createWithBytes(width, height, platform::PixelFormatBGRA, bgra.data(),
                                                             static_cast<size_t>(width) * 4);
        while (!input->isReadyForMoreMediaData()) usleep(1000);
        // The time is cut to whole milliseconds: the frames at 0, 1/24 and 2/24 s get 0, 41 and
        // 83.
        if (!adaptor->appendPixelBuffer(*buffer, platform::MediaTime(static_cast<int32_t>(clock * 1000.0f), 1000))) {
            state.SkipWithError("append refused");
            // SkipWithError only marks the run as failed; the loop has to be left explicitly.
            break;
        }
        clock = 1.0f / 24.0f + clock;
    }
    // The queue still holds a few frames: finishing them belongs to the cost.
    writer->finishWriting();
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["needed"] = 24;
    std::filesystem::remove(path);
}

// The third argument is the average bit rate: 20, 10 and 3 times 1024 * 1024.
BENCHMARK(BM_AppendFrames)
    ->Args({1920, 1080, 20971520})
    ->Args({1280, 720, 10485760})
    ->Args({640, 480, 3145728})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);

}  // namespace
