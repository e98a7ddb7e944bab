// A program of its own: the engine's entry points meet allocation failures,
// also the thread pool's on its first use inside an ingest, and must leave
// the engine sound for the next frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <vector>

#include "settings/capture_settings.h"
#include "engine/engine.h"
#include "engine/thread_pool.h"
#include "support/allocation_failure.h"
#include "support/engine_frames.h"
#include "support/serial_execution.h"

namespace {

using testsupport::Bytes;
using testsupport::randomFrame;
using testsupport::swapped;

class EngineFailures : public testsupport::EngineTest {
protected:
    void TearDown() override {
        allocation_failure::disarm();
        EngineTest::TearDown();
    }
};

// Drag shutter, a frame large enough for the pool: the two arrays, and in a
// fresh program the pool's threads, fail one after another. A failed ingest
// leaves no arrays rather than a sum that is not whole (a first ingest that
// lost its pool would otherwise leave new arrays of garbage counted as one
// frame), with the flag free; the first ingest that goes through gives the
// frame exactly.
TEST_F(EngineFailures, IngestFailingAtAnyAllocationLeavesNoFrame) {
    const int width = 256, height = 128;
    const Bytes older = randomFrame(width, height, 1), source = randomFrame(width, height, 2);
    captureSettings.isDragShutter = 1;
    FrameAccumulator& acc = frameAccumulator();
    std::size_t failures = 0;
    for (std::size_t n = 1; n < 1000; ++n) {
        SCOPED_TRACE(n);
        bool threw = false;
        allocation_failure::failNth(n);
        try {
            ingestFrame(source.data(), width, height, true);
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        allocation_failure::disarm();
        if (!threw) break;
        ++failures;
        EXPECT_FALSE(acc.accumulationBuffer);
        EXPECT_FALSE(acc.separateWorkingBuffer);
        EXPECT_EQ(acc.workingBuffer, nullptr);
        EXPECT_EQ(acc.accumulationLength, 0u);
        EXPECT_EQ(acc.accumulatedFrames.load(), 0.0f);
        EXPECT_FALSE(acc.accumulationBusy.test());

        Bytes destination(source.size(), 0x11);
        testing::internal::CaptureStdout();
        processFrame(destination.data(), width, height, 1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Something is wrong\n");
        EXPECT_EQ(destination, Bytes(source.size(), 0x11)) << "nothing to finish";
        acc.release();
        // Arrays of another size are in place when the failing ingest begins.
        ingestFrame(older.data(), width / 2, height, true);
    }
    EXPECT_GE(failures, 2u) << "both arrays allocate";
    EXPECT_EQ(acc.accumulatedFrames.load(), 1.0f);
    Bytes destination(source.size(), 0);
    processFrame(destination.data(), width, height, 1);
    EXPECT_EQ(destination, swapped(source, 255));
}

// A finish whose noise filter cannot get its storage: without drag shutter
// the finish holds the sum to its end, and must let go of it when it throws;
// the accumulation is not restarted and the next frame goes through.
TEST_F(EngineFailures, FinishFailingInTheNoiseFilterReleasesTheSum) {
    const int width = 300, height = 200;
    const Bytes first = randomFrame(width, height, 3), second = randomFrame(width, height, 4);
    captureSettings.isNoise = 1;
    captureSettings.Noise = 1.0f;
    captureSettings.Interval = 10000;
    Bytes expected = second;
    ingestFrame(expected.data(), width, height, false);
    processFrame(expected.data(), width, height, 1);
    ASSERT_NE(expected, swapped(second, 0)) << "the noise filter runs";

    FrameAccumulator& acc = frameAccumulator();
    SerialExecutionScope serial;  // the tiles allocate on this thread
    for (std::size_t n : {1, 2, 9}) {
        SCOPED_TRACE(n);
        Bytes frame = first;
        ingestFrame(frame.data(), width, height, false);
        acc.restartAccumulation = 0;
        allocation_failure::failNth(n);
        EXPECT_THROW(processFrame(frame.data(), width, height, 1), std::bad_alloc);
        allocation_failure::disarm();
        EXPECT_FALSE(acc.accumulationBusy.test()) << "the sum is let go";
        EXPECT_EQ(acc.restartAccumulation.load(), 0);

        frame = second;
        ingestFrame(frame.data(), width, height, false);
        processFrame(frame.data(), width, height, 1);
        EXPECT_EQ(frame, expected);
    }
}

}  // namespace
