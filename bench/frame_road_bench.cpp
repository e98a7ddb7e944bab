// Frames per second of the whole frame road: a camera sample buffer into the
// grabber's per-frame step, through the engine, out as an H.264 frame in a
// movie file, as a recording at an interval of 0 runs it.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/capture/frame_buffers.h"
#include "app/capture/frame_schedule.h"
#include "app/capture/video_grabber.h"
#include "app/recording/movie_writer_state.h"
#include "engine/engine.h"
#include "engine/vignette.h"
#include "settings/capture_settings.h"
#include "settings/pipeline_flags.h"
#include "support/fake_main_screen.h"
#include "support/frame_road.h"
#include "support/recording_writer.h"
#include "support/scene_samples.h"

namespace {

// The values double as the benchmark's first argument, which the report shows as noise: 0 or 1.
enum Stages { defaultsWithVignette, withNoise };

constexpr int kFramesPerMovie = 72;  // three seconds of movie

// Resets first, so that settings of the previous configuration do not carry over. The mask is
// loaded last, once the frame size is set; the caller then compares its width with that size.
void configure(Stages stages, int width, int height) {
    testsupport::resetFrameRoad();
    testsupport::setFrameSize(width, height);
    captureSettings.isVignette = 1;
    captureSettings.Vignette = 1.0f;
    captureSettings.Interval = 0;
    if (stages == withNoise) {
        captureSettings.isNoise = 1;
        captureSettings.Noise = 1.0f;
        captureSettings.Interval = 60000;  // the noise gate opens at every size
    }
    loadVignetteMask();
}

void BM_FrameRoad(benchmark::State& state) {
    const auto stages = static_cast<Stages>(state.range(0));
    const int width = static_cast<int>(state.range(1)), height = static_cast<int>(state.range(2));
    configure(stages, width, height);
    const auto mask = vignetteMask();
    // Checked before timing, so a run without a fitting mask is reported as an error and not as a
    // misleading figure.
    if (!mask || mask->width != width) {
        state.SkipWithError("vignette mask resource missing");
        return;
    }
    if (!allocateFrameBuffers()) {
        state.SkipWithError("no frame buffers");
        return;
    }
    // Built before the timing starts and used in turn, so making the pictures does not count
    // towards the rate.
    const auto samples = testsupport::sceneSampleBuffers(width, height, 24);
    // The grabber is given an empty device list: the loop below hands it the frames itself.
    iPhoneVideoGrabber grabber([] { return std::vector<std::shared_ptr<platform::CaptureDevice>>{}; });
    platform::VideoDataOutput output;
    testsupport::FakeMainScreen screen;
    // Declared after screen and therefore destroyed before it, so the registration does not
    // outlast the screen it refers to.
    testsupport::RegisteredScreen registered(screen);
    // The process id keeps two benchmark processes running at once from writing the same movie.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("frame_road_bench_" + std::to_string(getpid()) + ".mp4")).string();

    std::size_t written = 0;
    for (auto _ : state) {
        // Starting the writer and cleaning up are left out of the timing; the 72 frames and
        // finishing the movie are in it.
        state.PauseTiming();
        if (!testsupport::startRecordingInto(path)) {
            state.SkipWithError("cannot start the writer");
            break;
        }
        state.ResumeTiming();
        for (int i = 0; i < kFramesPerMovie; ++i) {
            // Frames come without waiting; each finds the interval passed.
            frameSchedule = ScheduleState{0, currentTimeStamp() - static_cast<std::uint32_t>(captureSettings.Interval)};
            grabber.captureOutput(output, samples[static_cast<std::size_t>(i) % samples.size()], *output.connection());
        }
        // The flag goes down before the writer is finished, so the pipeline is no longer marked as
        // recording while the movie is closed.
        pipelineFlags.recording = 0;
        if (!movieWriter->finishWriting()) state.SkipWithError("the movie was not finished");
        state.PauseTiming();
        // Read before stopRecordingAndFinish ends the recording, and summed over the movies for
        // the average below.
        written += testsupport::movieTimesCountedByTheClock().size();
        testsupport::stopRecordingAndFinish();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kFramesPerMovie);
    // The average per movie, to be held against the 72 frames offered: the item rate counts
    // offered frames, so a lower number here shows that some were not counted by the movie clock.
    state.counters["written"] = benchmark::Counter(static_cast<double>(written) / static_cast<double>(state.iterations()));
    std::filesystem::remove(path);
    testsupport::resetFrameRoad();
}

void sizes(benchmark::internal::Benchmark* b) {
    for (int stages : {defaultsWithVignette, withNoise}) {
        b->Args({stages, 640, 480});
        b->Args({stages, 1280, 720});
        b->Args({stages, 1920, 1080});
    }
    // Three iterations are three movies, so a figure rests on 3 * 72 = 216 frames. Real time is
    // used because work on other threads would not show in the CPU time of the benchmark's own
    // thread.
    b->ArgNames({"noise", "w", "h"})->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
}

BENCHMARK(BM_FrameRoad)->Apply(sizes);

}  // namespace
