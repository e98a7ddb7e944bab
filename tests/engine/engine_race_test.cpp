// The engine's entry points called from several threads at once, with real
// threads and no sleeps: a finished frame must come out as it would alone,
// and nothing may be freed under a reader (run under AddressSanitizer and
// ThreadSanitizer to see the latter).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "settings/capture_settings.h"
#include "engine/engine.h"
#include "support/engine_frames.h"
#include "support/wait_until.h"

namespace {

using testsupport::Bytes;
using testsupport::randomFrame;
using testsupport::waitUntil;
using EngineRaces = testsupport::EngineTest;

// Two frames summed with drag shutter, then finished while the camera thread
// switches drag shutter off and ingests a frame, which makes the arrays be
// replaced: the camera thread waits until the finish has taken its copy of
// the sum, so that the replacement falls while the stages filter.
TEST_F(EngineRaces, ArraysReplacedWhileAFrameIsFiltered) {
    const int width = 1920, height = 1080;
    captureSettings.isHD = 1;
    captureSettings.isFullHD = 1;
    captureSettings.isBlur = 1;
    const Bytes first = randomFrame(width, height, 1), second = randomFrame(width, height, 2);
    const Bytes third = randomFrame(width, height, 3);
    FrameAccumulator& acc = frameAccumulator();

    const auto sumTwo = [&] {
        captureSettings.isDragShutter = 1;
        ingestFrame(first.data(), width, height, true);
        ingestFrame(second.data(), width, height, true);
    };
    sumTwo();
    Bytes expected(first.size(), 0);
    processFrame(expected.data(), width, height, 1);

    constexpr int kRounds = 8;
    int replacedDuringTheFinish = 0;
    for (int round = 0; round < kRounds; ++round) {
        sumTwo();
        std::atomic<bool> started{false}, sawCopy{false};
        std::thread camera([&] {
            started = true;
            // The finish holds the flag for its copy and then lets go of it.
            // A thread kept off the processor may miss that; it then goes
            // ahead once the bound runs out, and this round proves less.
            if (waitUntil([&] { return acc.accumulationBusy.test(); }, std::chrono::milliseconds(500)) &&
                waitUntil([&] { return !acc.accumulationBusy.test(); })) {
                sawCopy = true;
            }
            captureSettings.isDragShutter = 0;
            ingestFrame(third.data(), width, height, false);
        });
        ASSERT_TRUE(waitUntil([&] { return started.load(); }));
        Bytes destination(first.size(), 0);
        processFrame(destination.data(), width, height, 1);
        camera.join();
        replacedDuringTheFinish += sawCopy;
        ASSERT_EQ(destination, expected) << "round " << round;
    }
    EXPECT_GT(replacedDuringTheFinish, 0) << "no round replaced the arrays while a frame was filtered";
}

// The options screen reloads the mask while frames are darkened: every frame
// is darkened by a whole mask, never by one being released or not yet there.
TEST_F(EngineRaces, MaskReloadedWhileFramesAreDarkened) {
    const int width = 640, height = 480;
    captureSettings.isVignette = 1;
    captureSettings.Vignette = 1.0f;
    loadVignetteMask();
    const Bytes source = randomFrame(width, height, 4);
    const auto finished = [&] {
        Bytes bytes = source;
        ingestFrame(bytes.data(), width, height, false);
        processFrame(bytes.data(), width, height, 1);
        return bytes;
    };
    const Bytes expected = finished();
    captureSettings.isVignette = 0;
    ASSERT_NE(finished(), expected) << "the shipped mask darkens the frame";
    captureSettings.isVignette = 1;

    std::atomic<bool> stop{false};
    std::atomic<int> reloads{0};
    std::thread options([&] {
        while (!stop.load()) {
            loadVignetteMask();
            ++reloads;
        }
    });
    constexpr int kFrames = 150;
    int differing = 0, firstDiffering = -1;
    for (int frame = 0; frame < kFrames || reloads.load() < 20; ++frame) {
        if (finished() == expected) continue;
        if (differing++ == 0) firstDiffering = frame;
    }
    stop = true;
    options.join();
    EXPECT_EQ(differing, 0) << "the first at frame " << firstDiffering << ", with " << reloads.load() << " reloads";
}

}  // namespace
