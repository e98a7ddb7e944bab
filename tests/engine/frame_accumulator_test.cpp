/*
 * Pushes RGBA camera frames through ingestFrame, which turns them into a float sum of three values
 * a pixel, and takes them back through processFrame, which divides by the frame count, runs the
 * optional stages and writes bytes with red and blue exchanged. The two calls meet in the object
 * behind frameAccumulator(): its sum, count, restart flag and busy flag are what most expectations
 * look at. The stages are steered by the global captureSettings and pipelineFlags, so a test sets
 * these before it ingests or processes. The replaced operator new lets two of the tests count
 * allocations or make a chosen one fail. The last tests compare the results bit for bit with plain
 * reference loops or with a serial run.
 */
#include "engine/frame_accumulator.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>

#include "settings/capture_settings.h"
#include "settings/pipeline_flags.h"
#include "engine/engine.h"
#include "engine/reference/accumulator_reference.h"
#include "engine/thread_pool.h"
#include "platform/base/bundle.h"
#include "support/engine_frames.h"
#include "support/png_writer.h"
#include "support/serial_execution.h"
#include "support/wait_until.h"

// Counts the allocations made through operator new while `counting` is set,
// on any thread, so that a test can show a frame allocates nothing; and
// refuses large ones after `largeAllowed` of them while `failLarge` is set.
namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
std::atomic<bool> failLarge{false};
std::atomic<int> largeAllowed{0};
}  // namespace

// Replaces the allocator of the whole test program, so allocations made inside the engine and on
// its worker threads come through here too. Requests from std::malloc itself are not seen.
void* operator new(std::size_t size) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    // The && short-circuits, so the allowance goes down only for requests above 1 MiB (1048576
    // bytes) while refusals are on. fetch_sub returns the value before the subtraction: with 0
    // allowed the first large request throws, with 1 allowed the first passes and the second
    // throws.
    if (size > (1u << 20) && failLarge.load() && largeAllowed.fetch_sub(1) <= 0) throw std::bad_alloc();
    // malloc(0) may return null, which would look like a failure here, while operator new has to
    // give a non-null pointer even for size 0.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Forwards to the single-object form, so an array allocation is counted once and obeys the same
// refusal rule.
void* operator new[](std::size_t size) { return operator new(size); }
// The memory comes from malloc, so each form of delete has to hand it to free. The sized and array
// forms are replaced as well to keep the pairs matched.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using testsupport::Bytes;
using testsupport::randomFrame;
using testsupport::swapped;

// Writes the four arguments in memory order. For an expected output the caller therefore passes
// blue first: an average of red 51 is written as uniformFrame(w, h, 0, 0, 51, 255).
Bytes uniformFrame(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    Bytes frame;
    for (int i = 0; i < width * height; ++i) frame.insert(frame.end(), {r, g, b, a});
    return frame;
}

// Fixture for the tests below. It holds no accumulator of its own: they all work on the one from
// frameAccumulator(), which is why tests that loop over cases call release() when a case must
// start from nothing.
class Accumulator : public testsupport::EngineTest {
protected:
    // Sets the global switch that processFrame goes by. ingestFrame takes the mode as its own
    // argument, so a test has to keep the two in step.
    static void dragShutter(bool on) { captureSettings.isDragShutter = on ? 1 : 0; }
};

TEST_F(Accumulator, EveryByteValueSurvivesTheRoundTrip) {
    const int width = 256, height = 2;
    Bytes source;
    // 512 pixels take the index through 0 to 255 twice. As 7 and 13 are odd, multiplying by them
    // modulo 256 still reaches all 256 values, so each of the four channels sees every byte value.
    // A conversion that lost one step anywhere would show.
    for (int i = 0; i < width * height; ++i) {
        source.insert(source.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i % 256),
                                     static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(i * 13)});
    }
    // In place without drag shutter: byte 3 keeps the source's alpha.
    Bytes frame = source;
    ingestFrame(frame.data(), width, height, false);
    processFrame(frame.data(), width, height, 1);
    EXPECT_EQ(frame, swapped(source, -1));

    // Into a separate buffer with drag shutter: alpha 255.
    dragShutter(true);
    // Zero filled, so the 255 expected in byte 3 must have been written by processFrame.
    Bytes destination(source.size(), 0);
    ingestFrame(source.data(), width, height, true);
    processFrame(destination.data(), width, height, 1);
    EXPECT_EQ(destination, swapped(source, 255));
}

TEST_F(Accumulator, DragShutterAveragesTheFramesSinceTheLastFinishedOne) {
    dragShutter(true);
    const int width = 4, height = 3;
    Bytes destination(static_cast<std::size_t>(width * height * 4), 0);
    // A frame that was finished before: the three after it are averaged.
    ingestFrame(uniformFrame(width, height, 200, 200, 200, 9).data(), width, height, true);
    processFrame(destination.data(), width, height, 1);
    // The reds average to (0 + 51 + 102) / 3 = 51. Had the finished frame of 200 stayed in the
    // sum, the count would be 4 and the red 353 / 4, about 88.
    for (std::uint8_t r : {0, 51, 102}) ingestFrame(uniformFrame(width, height, r, 0, 0, 9).data(), width, height, true);
    EXPECT_EQ(frameAccumulator().accumulatedFrames.load(), 3.0f);
    processFrame(destination.data(), width, height, 1);
    EXPECT_EQ(destination, uniformFrame(width, height, 0, 0, 51, 255));
}

TEST_F(Accumulator, WithoutDragShutterEveryFrameOverwrites) {
    const int width = 5, height = 2;
    for (int n = 0; n < 4; ++n) {
        ingestFrame(randomFrame(width, height, static_cast<unsigned>(n)).data(), width, height, false);
        // The count stays at 1 without drag shutter, so the division in processFrame leaves the
        // newest frame as it is.
        EXPECT_EQ(frameAccumulator().accumulatedFrames.load(), 1.0f);
    }
    Bytes destination(static_cast<std::size_t>(width * height * 4), 0);
    processFrame(destination.data(), width, height, 1);
    // Seed 3 gives the same bytes as the last round of the loop. The comparison takes byte 0 of
    // each output pixel against byte 2 of the source, which is where the exchange of red and blue
    // puts it.
    const Bytes last = randomFrame(width, height, 3);
    for (std::size_t i = 0; i < last.size(); i += 4) ASSERT_EQ(destination[i], last[i + 2]);
}

TEST_F(Accumulator, FinishedFrameRestartsTheSum) {
    dragShutter(true);
    const int width = 3, height = 3;
    Bytes destination(static_cast<std::size_t>(width * height * 4), 0);
    ingestFrame(uniformFrame(width, height, 10, 20, 30, 0).data(), width, height, true);
    ingestFrame(uniformFrame(width, height, 50, 60, 70, 0).data(), width, height, true);
    processFrame(destination.data(), width, height, 1);
    // The averages are red (10 + 50) / 2 = 30, green 40 and blue 50, listed here blue first.
    EXPECT_EQ(destination, uniformFrame(width, height, 50, 40, 30, 255));
    // processFrame does not clear the sum itself. It raises this flag, and the next ingest
    // overwrites the sum instead of adding to it, sets the count to 1 and lowers the flag again.
    EXPECT_EQ(frameAccumulator().restartAccumulation.load(), 1);

    ingestFrame(uniformFrame(width, height, 90, 100, 110, 0).data(), width, height, true);
    EXPECT_EQ(frameAccumulator().accumulatedFrames.load(), 1.0f);
    EXPECT_EQ(frameAccumulator().restartAccumulation.load(), 0);
    processFrame(destination.data(), width, height, 1);
    EXPECT_EQ(destination, uniformFrame(width, height, 110, 100, 90, 255));
}

// The last argument of processFrame asks for a restart only when it is exactly 1. After any of the
// other values tried here the sum and the count go on growing across the finished frame.
TEST_F(Accumulator, RestartAfterOtherThanOneKeepsAdding) {
    dragShutter(true);
    const int width = 2, height = 2;
    for (std::int32_t restartAfter : {0, 2, -1}) {
        // The round before ended with a restart requested. Releasing the arrays makes this round
        // begin from an empty accumulator instead.
        frameAccumulator().release();
        Bytes destination(static_cast<std::size_t>(width * height * 4), 0);
        ingestFrame(uniformFrame(width, height, 30, 0, 0, 0).data(), width, height, true);
        ingestFrame(uniformFrame(width, height, 60, 0, 0, 0).data(), width, height, true);
        processFrame(destination.data(), width, height, restartAfter);
        // Byte 2 holds red: (30 + 60) / 2 = 45. After the third frame it is (30 + 60 + 90) / 3 =
        // 60, which shows that finishing did not disturb the sum.
        EXPECT_EQ(destination[2], 45) << restartAfter;
        EXPECT_EQ(frameAccumulator().restartAccumulation.load(), 0) << restartAfter;
        ingestFrame(uniformFrame(width, height, 90, 0, 0, 0).data(), width, height, true);
        EXPECT_EQ(frameAccumulator().accumulatedFrames.load(), 3.0f) << restartAfter;
        processFrame(destination.data(), width, height, 1);
        EXPECT_EQ(destination[2], 60) << restartAfter;
    }
}

TEST_F(Accumulator, BlurStrengthByFrameSize) {
    struct Case {
        bool isFullHD, isHD;
        float blur, sigma;
    };
    // The base is 12 for full HD, 8 for HD and 5 otherwise, multiplied by the blur strength, and
    // full HD wins when both switches are set. The products are exact in float, so plain equality
    // is enough: 0.5 times 12 is 6.
    for (const Case& c : {Case{true, true, 1.0f, 12.0f}, Case{true, false, 0.5f, 6.0f}, Case{false, true, 1.0f, 8.0f},
                          Case{false, false, 1.0f, 5.0f}, Case{false, false, 2.0f, 10.0f}, Case{true, true, 0.0f, 0.0f}}) {
        EXPECT_EQ(blurSigmaMax(c.isFullHD, c.isHD, c.blur), c.sigma) << c.isFullHD << c.isHD << " " << c.blur;
    }
}

// The noise gate's decision, and its effect on a finished frame: with every
// other stage off, a noisy frame comes back unchanged exactly when the noise
// filter did not run. The frame is small, as the gate looks at the switches
// of the frame size and the interval alone.
TEST_F(Accumulator, NoiseGateOpensAtTheIntervalForTheFrameSize) {
    struct Case {
        bool isFullHD, isHD;
        std::int32_t interval;
        bool opens;
    };
    // The limits are 10000, 30000 for HD and 60000 for full HD, and the limit itself already opens
    // the gate. With both switches set the full HD limit counts, so 30000 stays closed. The sign
    // matters, so -60000 stays closed, and the largest 32-bit value opens.
    const Case cases[] = {
        {false, false, 0, false},      {false, false, 9999, false},  {false, false, 10000, true},
        {false, true, 29999, false},   {false, true, 30000, true},   {true, true, 30000, false},
        {true, true, 59999, false},    {true, true, 60000, true},    {true, false, 30000, false},
        {true, false, 60000, true},    {false, false, -60000, false}, {true, true, 2147483647, true},
    };
    const int width = 48, height = 40;
    const Bytes source = randomFrame(width, height, 11);
    captureSettings.isNoise = 1;
    captureSettings.Noise = 1.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "isFullHD " << c.isFullHD << " isHD " << c.isHD << " at " << c.interval);
        EXPECT_EQ(noiseGateOpens(c.isFullHD, c.isHD, c.interval), c.opens);
        captureSettings.isFullHD = c.isFullHD;
        captureSettings.isHD = c.isHD;
        captureSettings.Interval = c.interval;
        for (bool drag : {false, true}) {
            dragShutter(drag);
            Bytes destination = source;  // in place, as without drag shutter
            ingestFrame(source.data(), width, height, drag);
            processFrame(destination.data(), width, height, 1);
            // Without drag shutter, finishing leaves byte 3 alone, so the copied source alpha is
            // expected (-1). With it the alpha becomes 255. What then still differs from the
            // exchanged source can only come from the noise filter.
            const bool changed = destination != swapped(source, drag ? 255 : -1);
            // Drag shutter keeps the noise filter from running even when the gate is open.
            EXPECT_EQ(changed, c.opens && !drag) << (drag ? "with drag shutter" : "without drag shutter");
        }
    }
}

// An abort seen by processFrame has to leave three things as they were: the caller's buffer, the
// restart flag and the count. The accumulation can then continue as if the call had not been made.
TEST_F(Accumulator, AbortBeforeProcessingLeavesTheDestinationAlone) {
    const int width = 64, height = 48;
    struct Case {
        bool drag, blur, vignette, saturation;
    };
    for (const Case& c : {Case{false, false, false, false}, Case{false, true, true, true}, Case{true, false, false, true},
                          Case{true, true, false, false}}) {
        frameAccumulator().release();
        dragShutter(c.drag);
        captureSettings.isBlur = c.blur;
        captureSettings.isVignette = c.vignette;
        captureSettings.Vignette = 1.0f;
        captureSettings.isSaturation = c.saturation;
        const Bytes source = randomFrame(width, height, 5);
        ingestFrame(source.data(), width, height, c.drag);
        ingestFrame(source.data(), width, height, c.drag);
        // Two ingests give 2 with drag shutter and 1 without, where the second overwrites the
        // first.
        const float count = frameAccumulator().accumulatedFrames.load();

        pipelineFlags.abortRequested = 1;
        // The fill pattern makes a partial write visible, including one that touches the alpha
        // bytes alone.
        Bytes destination(source.size(), 0xAB);
        processFrame(destination.data(), width, height, 1);
        pipelineFlags.abortRequested = 0;
        EXPECT_EQ(destination, Bytes(source.size(), 0xAB));
        FrameAccumulator& acc = frameAccumulator();
        EXPECT_EQ(acc.restartAccumulation.load(), 0);
        EXPECT_EQ(acc.accumulatedFrames.load(), count);
        if (c.drag) {
            EXPECT_EQ(count, 2.0f);
            // The copy of the sum was made before the abort was seen.
            EXPECT_EQ(std::memcmp(acc.workingBuffer, acc.accumulationBuffer.get(), acc.accumulationLength * sizeof(float)), 0);
            ingestFrame(source.data(), width, height, true);
            EXPECT_EQ(acc.accumulatedFrames.load(), 3.0f) << "the accumulation goes on";
        }
    }
}

TEST_F(Accumulator, GreyStaysGreyAndSaturationZeroMakesGrey) {
    captureSettings.isSaturation = 1;
    const int width = 256, height = 1;
    Bytes grey;
    for (int v = 0; v < 256; ++v) grey.insert(grey.end(), {std::uint8_t(v), std::uint8_t(v), std::uint8_t(v), 255});
    const Bytes colour = randomFrame(64, 4, 8);
    // A grey pixel equals its own mean, so its distance from the mean is zero and no strength may
    // tint it. The tolerance of 1 allows for float rounding followed by truncation to a byte.
    for (float saturation : {0.0f, 0.5f, 1.0f, 1.7f, 3.0f}) {
        captureSettings.Saturation = saturation;
        Bytes destination(grey.size());
        ingestFrame(grey.data(), width, height, false);
        processFrame(destination.data(), width, height, 1);
        for (std::size_t i = 0; i < destination.size(); i += 4) {
            ASSERT_EQ(destination[i], destination[i + 1]) << saturation << " at " << i / 4;
            ASSERT_EQ(destination[i], destination[i + 2]) << saturation << " at " << i / 4;
            ASSERT_LE(std::abs(int(destination[i]) - int(grey[i])), 1) << saturation << " at " << i / 4;
        }
    }
    // At zero the distance from the mean is scaled away and all three channels become the mean.
    // The integer division below drops the fraction, which the tolerance of 1 covers.
    captureSettings.Saturation = 0.0f;
    Bytes destination(colour.size());
    ingestFrame(colour.data(), 64, 4, false);
    processFrame(destination.data(), 64, 4, 1);
    for (std::size_t i = 0; i < destination.size(); i += 4) {
        ASSERT_EQ(destination[i], destination[i + 1]) << i / 4;
        ASSERT_EQ(destination[i], destination[i + 2]) << i / 4;
        const int mean = (colour[i] + colour[i + 1] + colour[i + 2]) / 3;
        ASSERT_LE(std::abs(int(destination[i]) - mean), 1) << i / 4;
    }
}

// The distance from the mean is scaled by twice the setting, so 0.5 is the neutral value and not
// 1.0.
TEST_F(Accumulator, SaturationHalfLeavesTheColours) {
    captureSettings.isSaturation = 1;
    captureSettings.Saturation = 0.5f;
    const int width = 256, height = 64;
    const Bytes source = randomFrame(width, height, 9);
    Bytes destination(source.size());
    ingestFrame(source.data(), width, height, false);
    processFrame(destination.data(), width, height, 1);
    const Bytes plain = swapped(source, -1);
    for (std::size_t i = 0; i < plain.size(); ++i) {
        // The destination began as zeros and its alpha is not written without drag shutter, so
        // byte 3 says nothing about saturation.
        if (i % 4 == 3) continue;
        // Finishing cuts the fraction off. A value that rounding left slightly under its whole
        // number therefore comes out one lower, and a result one higher is not accepted.
        ASSERT_TRUE(destination[i] == plain[i] || destination[i] + 1 == plain[i]) << i << ": " << int(destination[i]);
    }
}

TEST_F(Accumulator, DefaultSaturationDoublesTheDistanceFromTheMean) {
    captureSettings.isSaturation = 1;
    captureSettings.Saturation = 1.0f;
    struct Case {
        std::uint8_t r, g, b;
        std::uint8_t outR, outG, outB;
    };
    // Mean 102: (153, 102, 51) moves to (204, 102, 0); a pure red overshoots.
    for (const Case& c : {Case{153, 102, 51, 204, 102, 0}, Case{255, 0, 0, 255, 0, 0}, Case{0, 255, 255, 0, 255, 255}}) {
        Bytes frame = uniformFrame(2, 1, c.r, c.g, c.b, 7);
        ingestFrame(frame.data(), 2, 1, false);
        processFrame(frame.data(), 2, 1, 1);
        EXPECT_LE(std::abs(int(frame[2]) - c.outR), 1) << int(c.r);
        EXPECT_LE(std::abs(int(frame[1]) - c.outG), 1) << int(c.r);
        EXPECT_LE(std::abs(int(frame[0]) - c.outB), 1) << int(c.r);
        EXPECT_EQ(frame[3], 7);
    }
}

TEST_F(Accumulator, FinishingClampsInsteadOfWrapping) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float value;
        std::uint8_t byte;
    };
    // A working value of 1.0 stands for byte 255. The product is truncated, so 0.999 gives 254.7
    // and then 254. NaN must come out as 0: it fails ordinary comparisons, and converting it or an
    // out-of-range float straight to an integer is undefined in C++.
    const Case cases[] = {{1.5f, 255}, {-0.5f, 0},   {300.0f, 255}, {-1e30f, 0}, {inf, 255},
                          {-inf, 0},   {1.0f, 255},  {0.999f, 254}, {0.0f, 0},   {std::nanf(""), 0}};
    for (const Case& c : cases) {
        // Finishing reads three floats for a pixel and writes four bytes, so the fourth output
        // byte has no source value.
        const float working[3] = {c.value, c.value, c.value};
        std::uint8_t out[4] = {1, 2, 3, 4};
        finishFrame(working, out, 1, FinishSettings{});
        EXPECT_EQ(out[0], c.byte) << c.value;
        EXPECT_EQ(out[1], c.byte) << c.value;
        EXPECT_EQ(out[2], c.byte) << c.value;
        EXPECT_EQ(out[3], 4) << "alpha is left alone without drag shutter";
    }
    // A boost beyond the range gives the end of the range in every channel.
    FinishSettings boost;
    boost.saturate = true;
    boost.saturation = 4.0f;
    // The mean is 0.5 and the factor 2 * 4 = 8. Red becomes 0.5 + 8 * 0.4 = 3.7 and green 0.5 - 8
    // * 0.4 = -2.7, both outside the range. Blue stays at 0.5, which is 127.5 and is cut to 127.
    const float working[3] = {0.9f, 0.1f, 0.5f};
    std::uint8_t out[4] = {};
    finishFrame(working, out, 1, boost);
    EXPECT_EQ(out[0], 127);  // B stays on the mean
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 255);
}

TEST_F(Accumulator, CountOfZeroIsReportedAndTakenAsOne) {
    const int width = 3, height = 2;
    const Bytes source = randomFrame(width, height, 12);
    ingestFrame(source.data(), width, height, false);
    // Forces a count that would make the average a division by zero. processFrame prints its
    // message, stores 1 as the count and finishes the frame with that.
    frameAccumulator().accumulatedFrames = 0.0f;
    Bytes destination(source.size(), 0);
    testing::internal::CaptureStdout();
    processFrame(destination.data(), width, height, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Something is wrong\n");
    EXPECT_EQ(frameAccumulator().accumulatedFrames.load(), 1.0f);
    Bytes expected = swapped(source, -1);
    // The destination was zero filled and its alpha is left alone, so the expected alpha is 0 and
    // not that of the source.
    for (std::size_t i = 3; i < expected.size(); i += 4) expected[i] = 0;
    EXPECT_EQ(destination, expected);

    // Negative zero compares equal to zero as a float but has a different bit pattern, so a check
    // on the bits would let it through.
    frameAccumulator().accumulatedFrames = -0.0f;
    testing::internal::CaptureStdout();
    processFrame(destination.data(), width, height, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Something is wrong\n") << "negative zero";

    // Before any frame was ingested there is nothing to finish.
    frameAccumulator().release();
    Bytes untouched(source.size(), 0x5C);
    testing::internal::CaptureStdout();
    processFrame(untouched.data(), width, height, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Something is wrong\n");
    EXPECT_EQ(untouched, Bytes(source.size(), 0x5C));
}

TEST_F(Accumulator, LayoutFollowsSizeAndDragShutter) {
    struct Step {
        int width, height;
        bool drag;
        bool replaced;
    };
    // What matters is the number of pixels and the drag mode. Going from 8 by 6 to 6 by 8 keeps 48
    // pixels, or 144 floats, so the arrays are reused. 7 by 6 needs 126 floats and gets new ones,
    // and switching the mode also rebuilds.
    const Step steps[] = {
        {4, 3, false, true}, {4, 3, false, false}, {4, 3, true, true},  {4, 3, true, false},
        {8, 6, true, true},  {8, 6, false, true},  {6, 8, false, false}, {7, 6, false, true},
    };
    FrameAccumulator& acc = frameAccumulator();
    const float* previous = nullptr;
    for (const Step& s : steps) {
        dragShutter(s.drag);
        // A rebuild is drained: the count left behind does not carry over.
        ingestFrame(randomFrame(s.width, s.height, 1).data(), s.width, s.height, s.drag);
        ingestFrame(randomFrame(s.width, s.height, 2).data(), s.width, s.height, s.drag);
        EXPECT_EQ(acc.accumulationLength, static_cast<std::uint32_t>(3 * s.width * s.height));
        // Without drag shutter the stages work directly in the sum, as the next frame overwrites
        // it anyway. With drag shutter they need an array of their own, or they would spoil a sum
        // that may still be added to.
        EXPECT_EQ(acc.workingBuffer == acc.accumulationBuffer.get(), !s.drag);
        EXPECT_EQ(static_cast<bool>(acc.separateWorkingBuffer), s.drag);
        // Addresses are compared for reuse alone. A new array may be placed where the old one was
        // freed, so an equal pointer would not disprove a rebuild.
        if (!s.replaced) {
            EXPECT_EQ(acc.accumulationBuffer.get(), previous) << s.width << "x" << s.height << " reuses its arrays";
        }
        EXPECT_EQ(acc.accumulatedFrames.load(), s.drag ? 2.0f : 1.0f);
        previous = acc.accumulationBuffer.get();
        Bytes destination(static_cast<std::size_t>(s.width * s.height * 4));
        processFrame(destination.data(), s.width, s.height, 1);
    }
}

TEST_F(Accumulator, VignetteRunsWhenSwitchedOn) {
    // The process id in the name keeps test processes running side by side from writing into, or
    // removing, each other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("accumulator_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // A mask of 12 zero pixels, the same size as the frame, makes the effect easy to predict: full
    // strength turns every colour black and strength 0 leaves them alone. The file and the
    // resource folder have to be in place before the mask is loaded.
    ASSERT_TRUE(pngwriter::writeFile((folder / "vignette.png").string(),
                                     pngwriter::encodeGrey(4, 3, Bytes(12, 0))));
    platform::setResourceFolder(folder.string());
    loadVignetteMask();
    const Bytes source = uniformFrame(4, 3, 200, 100, 50, 80);
    struct Case {
        bool on;
        float strength;
        Bytes expected;
    };
    // The alpha of 80 is expected in all three cases, as the vignette acts on the colours only.
    for (const Case& c : {Case{false, 1.0f, uniformFrame(4, 3, 50, 100, 200, 80)},
                          Case{true, 1.0f, uniformFrame(4, 3, 0, 0, 0, 80)},
                          Case{true, 0.0f, uniformFrame(4, 3, 50, 100, 200, 80)}}) {
        captureSettings.isVignette = c.on;
        captureSettings.Vignette = c.strength;
        Bytes frame = source;
        ingestFrame(frame.data(), 4, 3, false);
        processFrame(frame.data(), 4, 3, 1);
        EXPECT_EQ(frame, c.expected) << c.on << " " << c.strength;
    }
    std::filesystem::remove_all(folder);
}

TEST_F(Accumulator, BlurRunsWhenSwitchedOn) {
    const int width = 64, height = 48;
    const Bytes source = randomFrame(width, height, 4);
    for (bool on : {false, true}) {
        captureSettings.isBlur = on;
        Bytes destination = source;
        ingestFrame(source.data(), width, height, false);
        processFrame(destination.data(), width, height, 1);
        // The top row lies in the blurred border; a noisy row comes out changed.
        const Bytes plain = swapped(source, -1);
        EXPECT_EQ(std::memcmp(destination.data(), plain.data(), width * 4) != 0, on);
    }
}

TEST_F(Accumulator, IngestWaitsWhileTheSumIsHeld) {
    FrameAccumulator& acc = frameAccumulator();
    const Bytes first = randomFrame(8, 8, 3), second = randomFrame(8, 8, 4);
    ingestFrame(first.data(), 8, 8, false);
    const std::vector<float> before(acc.accumulationBuffer.get(), acc.accumulationBuffer.get() + acc.accumulationLength);
    // Takes the flag as a processing thread would. test_and_set returns the earlier state, so
    // false means that it was free and is now held here.
    ASSERT_FALSE(acc.accumulationBusy.test_and_set());
    std::thread camera([&] { ingestFrame(second.data(), 8, 8, false); });
    // Once the camera thread waits for the flag, it has not touched the sum.
    const bool waiting = testsupport::waitUntil([&] { return acc.busyWaiters.load() == 1; });
    // Compared while the flag is still held, because once it is cleared the camera thread may
    // write at any moment. The results are kept in variables and checked after the join, so that
    // the thread is finished before expectations are reported.
    const bool untouched = std::equal(before.begin(), before.end(), acc.accumulationBuffer.get());
    acc.accumulationBusy.clear();
    camera.join();
    EXPECT_TRUE(waiting) << "ingestFrame did not wait for the flag";
    EXPECT_TRUE(untouched) << "ingestFrame wrote the sum while the flag was held";
    EXPECT_EQ(acc.busyWaiters.load(), 0u);
    EXPECT_FALSE(acc.accumulationBusy.test()) << "released after the ingest";
    Bytes destination(second.size());
    processFrame(destination.data(), 8, 8, 1);
    // The destination started as zeros and alpha is not written in this mode, hence the 0.
    EXPECT_EQ(destination, swapped(second, 0)) << "the ingest went ahead once the flag was free";
}

// The camera keeps adding frames while finished frames are taken: every
// finished frame is the average of whole frames, never of a sum caught
// half-way through an ingest.
TEST_F(Accumulator, SumIsCopiedBetweenIngestsOnly) {
    dragShutter(true);
    const int width = 64, height = 48;
    // Both frames have one value in all pixels and colours, so an average over any number of whole
    // frames is uniform too. A sum copied during an ingest would hold the new frame in some pixels
    // and not in others, and the bytes would differ.
    const Bytes dark = uniformFrame(width, height, 0, 0, 0, 0), bright = uniformFrame(width, height, 240, 240, 240, 0);
    ingestFrame(dark.data(), width, height, true);
    std::atomic<bool> stop{false};
    std::thread camera([&] {
        for (int n = 0; !stop.load(); ++n) {
            ingestFrame((n % 2 ? bright : dark).data(), width, height, true);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    // The pause gives the camera thread, which sleeps for half a millisecond between frames, time
    // to add several frames before the next one is taken. The average itself depends on timing, so
    // only its uniformity is checked.
    for (int taken = 0; taken < 30; ++taken) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        Bytes destination(dark.size(), 0);
        processFrame(destination.data(), width, height, 1);
        for (std::size_t i = 0; i < destination.size(); ++i) {
            ASSERT_EQ(destination[i], i % 4 == 3 ? 255 : destination[0]) << "frame " << taken << " byte " << i;
        }
    }
    stop = true;
    camera.join();
}

TEST_F(Accumulator, FramesAllocateNothingOnceTheArraysExist) {
    const int width = 640, height = 480;
    captureSettings.isBlur = 1;
    captureSettings.isSaturation = 1;
    captureSettings.isVignette = 1;
    captureSettings.Vignette = 0.5f;
    const Bytes camera = randomFrame(width, height, 30);
    for (bool drag : {false, true}) {
        dragShutter(drag);
        Bytes source = camera, destination(camera.size());
        // One full round before counting starts, because switching the drag mode rebuilds the
        // arrays and that does allocate. The test's own vectors are created before counting for
        // the same reason.
        ingestFrame(source.data(), width, height, drag);
        processFrame(destination.data(), width, height, 1);
        allocations = 0;
        counting = true;
        for (int frame = 0; frame < 3; ++frame) {
            ingestFrame(source.data(), width, height, drag);
            ingestFrame(source.data(), width, height, drag);
            // Without drag shutter the frame is finished in place, so later rounds ingest already
            // processed bytes. That does no harm here, as the pixel values are not checked.
            processFrame(drag ? destination.data() : source.data(), width, height, 1);
        }
        counting = false;
        EXPECT_EQ(allocations.load(), 0) << (drag ? "with drag shutter" : "without drag shutter");
    }
}

// When an array cannot be built, the old arrays are dropped as well and the accumulator ends up
// empty. A mix of old and new arrays would leave a length that does not match the memory behind
// it.
TEST_F(Accumulator, FailedAllocationLeavesTheAccumulatorEmptyAndFree) {
    const int width = 640, height = 480;
    const Bytes source = randomFrame(width, height, 31);
    FrameAccumulator& acc = frameAccumulator();
    for (int allowed : {0, 1}) {  // the first array fails, or the second one
        // Starts with small arrays in place, so that there is something to drop. The larger frame
        // needs 640 * 480 * 3 floats, or 3686400 bytes, for each of its two arrays, which is above
        // the 1 MiB limit of the refusals.
        ingestFrame(source.data(), 4, 3, false);
        dragShutter(true);
        failLarge = true;
        largeAllowed = allowed;
        EXPECT_THROW(ingestFrame(source.data(), width, height, true), std::bad_alloc) << allowed;
        // Has to be off before the destination below is created: its 1228800 bytes are above the
        // limit too and would be refused.
        failLarge = false;
        EXPECT_FALSE(acc.accumulationBuffer) << allowed;
        EXPECT_FALSE(acc.separateWorkingBuffer) << allowed;
        EXPECT_EQ(acc.workingBuffer, nullptr) << allowed;
        EXPECT_EQ(acc.accumulationLength, 0u) << allowed;
        // If the exception left the flag set, the next ingest would wait for it without end.
        EXPECT_FALSE(acc.accumulationBusy.test()) << "the flag is released";

        Bytes destination(source.size(), 0x11);
        testing::internal::CaptureStdout();
        processFrame(destination.data(), width, height, 1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Something is wrong\n");
        EXPECT_EQ(destination, Bytes(source.size(), 0x11)) << "nothing to finish";

        ingestFrame(source.data(), width, height, true);  // the next frame builds the arrays afresh
        processFrame(destination.data(), width, height, 1);
        EXPECT_EQ(destination, swapped(source, 255));
        // The next round begins with an ingest without drag shutter, and the switch has to agree
        // with it.
        dragShutter(false);
    }
}

// Unlike a failed allocation, a size that cannot be represented is turned down before anything is
// given up, so the frame taken in earlier can still be finished.
TEST_F(Accumulator, FrameTooLargeForTheArraysIsRefusedAndTheOldFrameStays) {
    const int width = 5, height = 4;
    const Bytes source = randomFrame(width, height, 32);
    FrameAccumulator& acc = frameAccumulator();
    for (bool drag : {false, true}) {
        dragShutter(drag);
        ingestFrame(source.data(), width, height, drag);
        const float* arrays = acc.accumulationBuffer.get();
        // Three floats a pixel do not fit the 32-bit length: refused before
        // the source is read or anything is replaced.
        EXPECT_THROW(ingestFrame(source.data(), 65536, 65536, drag), std::bad_alloc);
        EXPECT_FALSE(acc.accumulationBusy.test()) << "the flag is released";
        EXPECT_EQ(acc.accumulationBuffer.get(), arrays) << "the arrays stay";
        Bytes destination(source.size(), 0);
        processFrame(destination.data(), width, height, 1);
        EXPECT_EQ(destination, swapped(source, drag ? 255 : 0));
    }
}

TEST_F(Accumulator, FinishingMatchesThePlainLoopBitForBit) {
    const std::size_t pixels = 1003;  // not a multiple of the vector width
    std::vector<float> working(pixels * 3);
    std::mt19937 random(40);
    // The range reaches past both ends even after the division by 3, which maps it to about -0.2
    // to 1.07, so clamping is exercised with either divisor.
    std::uniform_real_distribution<float> value(-0.6f, 3.2f);
    for (float& f : working) f = value(random);
    const float unusualValues[] = {std::nanf(""), std::numeric_limits<float>::infinity(), -0.0f, 1.0f, 0.999f, 1e-40f};
    // A step of 7 floats moves the unusual values through the three channels in turn: indices 0, 7
    // and 14 are red, green and blue of different pixels. 1e-40 is a subnormal number, which a
    // vector path that flushes such values to zero would treat differently.
    for (std::size_t i = 0; i < std::size(unusualValues); ++i) working[i * 7] = unusualValues[i];
    for (bool drag : {false, true}) {
        for (bool saturate : {false, true}) {
            FinishSettings settings;
            settings.dragShutter = drag;
            settings.divisor = drag ? 3.0f : 1.0f;
            settings.saturate = saturate;
            settings.saturation = 0.77f;
            const Bytes alpha = randomFrame(static_cast<int>(pixels), 1, 41);
            // Both buffers start from the same random alpha, so the comparison also notices an
            // alpha byte that one side writes and the other does not.
            Bytes expected = alpha, got = alpha;
            reference::finishFrame(working.data(), expected.data(), pixels, settings);
            finishFrame(working.data(), got.data(), pixels, settings);
            EXPECT_EQ(got, expected) << "drag " << drag << " saturate " << saturate;
        }
    }
}

TEST_F(Accumulator, IngestMatchesThePlainLoopBitForBit) {
    dragShutter(true);
    const int width = 41, height = 7;  // not a multiple of the vector width
    const Bytes frames[] = {randomFrame(width, height, 50), randomFrame(width, height, 51), randomFrame(width, height, 52)};
    std::vector<float> expected(static_cast<std::size_t>(width * height * 3));
    for (std::size_t n = 0; n < std::size(frames); ++n) {
        ingestFrame(frames[n].data(), width, height, true);
        // The last argument makes the reference loop add instead of overwrite, matching a first
        // frame that starts the sum and later ones that join it. The check after each frame names
        // the first one that deviates.
        reference::convertFrame(expected.data(), frames[n].data(), expected.size() / 3, n != 0);
        const FrameAccumulator& acc = frameAccumulator();
        // memcmp compares bit patterns, so a difference in the last bit or in the sign of a zero
        // counts, which float equality or a tolerance would hide.
        ASSERT_EQ(std::memcmp(acc.accumulationBuffer.get(), expected.data(), expected.size() * sizeof(float)), 0) << n;
    }
}

TEST_F(Accumulator, ParallelPassesAreBitIdenticalToThePlainLoop) {
    const int width = 1280, height = 720;
    captureSettings.isSaturation = 1;
    captureSettings.Saturation = 0.83f;
    const Bytes frames[] = {randomFrame(width, height, 21), randomFrame(width, height, 22), randomFrame(width, height, 23)};
    for (bool drag : {false, true}) {
        dragShutter(drag);
        Bytes results[2];
        std::vector<float> sums[2];
        for (int run = 0; run < 2; ++run) {
            // Lives until the end of one round: the first run is serial throughout, ingest and
            // finishing alike, and the second uses the normal execution.
            std::optional<SerialExecutionScope> serial;
            if (run == 0) serial.emplace();
            frameAccumulator().release();
            for (const Bytes& f : frames) ingestFrame(f.data(), width, height, drag);
            const FrameAccumulator& acc = frameAccumulator();
            // Copied before processFrame, because without drag shutter the stages share this array
            // and may change it.
            sums[run].assign(acc.accumulationBuffer.get(), acc.accumulationBuffer.get() + acc.accumulationLength);
            // Both runs begin with zeros, as the alpha bytes left unwritten without drag shutter
            // are part of the comparison.
            results[run].assign(frames[0].size(), 0);
            processFrame(results[run].data(), width, height, 1);
        }
        EXPECT_EQ(std::memcmp(sums[0].data(), sums[1].data(), sums[0].size() * sizeof(float)), 0) << drag;
        EXPECT_EQ(results[0], results[1]) << drag;
    }
}

}  // namespace
