/*
 * Checks denoiseFrame, which filters a frame of interleaved three-channel floats in place, in
 * tiles of 128 by 128 pixels. Expected results come from running bilateralFilter directly on the
 * same tiles, from recorded hashes, or from properties such as lost noise and kept edges. Other
 * tests stop the work or make an allocation fail partway and then look at which tiles changed. The
 * Noise setting, the abort flag and the allocation hook are global, so the fixture resets them
 * around its tests, and a hook is armed right before the call under test.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <random>
#include <vector>

#include "settings/capture_settings.h"
#include "settings/pipeline_flags.h"
#include "support/synthetic_picture.h"
#include "engine/bilateral_filter.h"
#include "engine/denoise_frame.h"
#include "engine/thread_pool.h"
#include "support/allocation_failure.h"
#include "support/serial_execution.h"

namespace {

// The noise filter with the Noise setting and the abort flag of the moment,
// as the driver hands them on.
void denoiseWithSettings(float* frame, std::int32_t width, std::int32_t height) {
    // The abort tests change the flag while this call is running and expect it to be noticed, so
    // handing on a value read beforehand would break them.
    denoiseFrame(frame, {width, height, captureSettings.Noise, pipelineFlags.abortRequested});
}

// Blocks of 37 by 23 pixels alternate between 0.2 and 0.7, with 0.1 more per channel and a little
// noise. Neither block side divides 128, so edges fall at different places in different tiles. The
// same seed gives the same frame again, which lets a test rebuild its input.
std::vector<float> noisyFrame(std::int32_t width, std::int32_t height, std::uint32_t seed) {
    std::vector<float> frame(static_cast<std::size_t>(width) * height * 3);
    std::mt19937 random(seed);
    std::normal_distribution<float> noise(0.0f, 0.01f);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                frame[(static_cast<std::size_t>(y) * width + x) * 3 + c] =
                    0.2f + 0.5f * static_cast<float>((x / 37 + y / 23) % 2) + 0.1f * static_cast<float>(c) + noise(random);
    return frame;
}

// The window points into the vector, so writes through it change the frame, and it must not
// outlive the vector. At the right and bottom edges subWindow cuts the tile: in a frame 300 wide,
// the tile at left 256 is 44 pixels wide.
ImageWindow tileOf(std::vector<float>& frame, std::int32_t width, std::int32_t height, std::int32_t left, std::int32_t top) {
    const ImageWindow whole{width, height, 1, 3, 3, 3 * width, 3 * width * height, frame.data()};
    return subWindow(whole, left, top, 0, 128, 128, 1);
}

// The frame filtered one tile at a time with the given sigmas.
std::vector<float> filteredByTiles(std::vector<float> frame, std::int32_t width, std::int32_t height, float spatial, float colour) {
    for (std::int32_t top = 0; top < height; top += 128)
        for (std::int32_t left = 0; left < width; left += 128) {
            // The tile is source and destination at once. Its window ends at the tile's borders,
            // so the result does not depend on the order in which tiles are filtered.
            const ImageWindow tile = tileOf(frame, width, height, left, top);
            bilateralFilter(tile, tile, spatial, spatial, 0.0f, colour, 4);
        }
    return frame;
}

// Compares row by row, because the floats between the end of one tile row and the start of the
// next belong to neighbouring tiles.
bool sameTile(std::vector<float>& a, std::vector<float>& b, std::int32_t width, std::int32_t height, std::int32_t left,
              std::int32_t top) {
    const ImageWindow ta = tileOf(a, width, height, left, top), tb = tileOf(b, width, height, left, top);
    for (std::int32_t y = 0; y < ta.height; ++y)
        if (std::memcmp(ta.data + y * ta.yStride, tb.data + y * tb.yStride, sizeof(float) * 3 * ta.width) != 0) return false;
    return true;
}

// Disarming in TearDown matters when a test leaves early through an exception or a failed ASSERT:
// a hook still armed would strike in a later test.
class DenoiseFrame : public ::testing::Test {
protected:
    void SetUp() override {
        captureSettings.resetToDefaults();
        pipelineFlags.abortRequested = 0;
    }
    void TearDown() override {
        allocation_failure::disarm();
        pipelineFlags.abortRequested = 0;
        captureSettings.resetToDefaults();
    }
};

// The spatial sigma goes by exact height: 1080 gives 4, 720 gives 3, and the other heights here
// give 2, even 1081. The colour sigma is Noise times spatial / 40, so 720 rows at Noise 2 give 2 *
// 3 / 40 = 0.15.
TEST(DenoiseSigmas, ByFrameHeightAndNoise) {
    struct Case {
        std::int32_t height;
        float noise, spatial, colour;
    };
    const Case cases[] = {
        {1080, 2, 4, 0.2f}, {1080, 1, 4, 0.1f},  {720, 1, 3, 0.075f}, {720, 2, 3, 0.15f},
        {480, 1, 2, 0.05f}, {480, 2, 2, 0.1f},   {1, 1, 2, 0.05f},    {1081, 1, 2, 0.05f},
    };
    for (const Case& c : cases) {
        const DenoiseSigmas s = denoiseSigmas(c.height, c.noise);
        EXPECT_EQ(s.spatial, c.spatial) << c.height;
        EXPECT_EQ(s.colour, c.colour) << c.height << " Noise " << c.noise;
    }
}

// Neither size is a multiple of 128, so cut tiles are covered too: 130 columns leave a second tile
// 2 wide, and 1080 rows leave a last one 56 high.
TEST_F(DenoiseFrame, FiltersEachTileWithTheSigmasOfTheFrame) {
    struct Case {
        std::int32_t width, height;
        float noise, spatial, colour;
    };
    // 1080 rows at Noise 2 (a narrow frame keeps the test short), and 480 at Noise 1.
    const Case cases[] = {{130, 1080, 2.0f, 4.0f, 0.2f}, {260, 480, 1.0f, 2.0f, 0.05f}};
    for (const Case& c : cases) {
        captureSettings.Noise = c.noise;
        std::vector<float> frame = noisyFrame(c.width, c.height, 3);
        const std::vector<float> expected = filteredByTiles(frame, c.width, c.height, c.spatial, c.colour);
        denoiseWithSettings(frame.data(), c.width, c.height);
        EXPECT_EQ(std::memcmp(frame.data(), expected.data(), frame.size() * sizeof(float)), 0) << c.width << "x" << c.height;
        // The same seed rebuilds the input. Without this check, two filters that both did nothing
        // would pass.
        EXPECT_NE(frame, noisyFrame(c.width, c.height, 3));
    }
}

TEST_F(DenoiseFrame, ParallelTilesGiveTheSameFrameAsTheSerialLoop) {
    captureSettings.Noise = 1.0f;
    std::vector<float> parallel = noisyFrame(400, 300, 9), serial = parallel;
    denoiseWithSettings(parallel.data(), 400, 300);
    {
        // The scope ends with the block, so the first call may use the pool and the second runs
        // its 4 by 3 tiles in order on this thread.
        SerialExecutionScope scope;
        denoiseWithSettings(serial.data(), 400, 300);
    }
    EXPECT_EQ(std::memcmp(parallel.data(), serial.data(), parallel.size() * sizeof(float)), 0);
}

// FNV-1a over the bit patterns of all floats.
std::uint64_t bitHash(const std::vector<float>& samples) {
    std::uint64_t h = 14695981039346656037ull;
    for (const float f : samples) {
        std::uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        // Shifting takes the low byte first whatever the byte order of the machine, so the
        // recorded hashes do not depend on it.
        for (int i = 0; i < 4; ++i) h = (h ^ ((bits >> (8 * i)) & 0xffu)) * 1099511628211ull;
    }
    return h;
}

// Every output float of a natural-looking frame, at each size and two noise
// levels, against hashes recorded from the straightforward implementation:
// any change to the arithmetic or its order shows up here.
TEST_F(DenoiseFrame, OutputIsBitIdenticalToTheRecordedFrames) {
    struct Case {
        std::int32_t width, height;
        float noise;
        std::uint64_t hash;
    };
    const Case cases[] = {
        {640, 480, 1.0f, 0x0c7c13d417e22864ull},   {640, 480, 2.0f, 0x339e96c3f68cf2fbull},
        {1280, 720, 1.0f, 0x07a662098b8969a8ull},  {1280, 720, 2.0f, 0xb1e4a5966aa51d12ull},
        {1920, 1080, 1.0f, 0x3e0166a4604a6066ull}, {1920, 1080, 2.0f, 0xca1b7dead9bd0ac4ull},
    };
    for (const Case& c : cases) {
        captureSettings.Noise = c.noise;
        std::vector<float> frame = syntheticPicture(c.width, c.height);
        denoiseWithSettings(frame.data(), c.width, c.height);
        EXPECT_EQ(bitHash(frame), c.hash) << c.width << "x" << c.height << " Noise " << c.noise;
    }
}

// Each channel is constant (0.1, 0.4 and 0.7), so a weighted mean gives the same value back. The
// tolerance leaves room for rounding when the weights are summed and divided out.
TEST_F(DenoiseFrame, UniformFrameComesOutUnchanged) {
    captureSettings.Noise = 2.0f;
    std::vector<float> frame(300 * 200 * 3);
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = 0.1f + 0.3f * static_cast<float>(i % 3);
    const std::vector<float> before = frame;
    denoiseWithSettings(frame.data(), 300, 200);
    for (std::size_t i = 0; i < frame.size(); ++i) ASSERT_NEAR(frame[i], before[i], 1e-6f) << i;
}

// At 128 rows and Noise 1 the colour sigma is 0.05. The step of 0.5 is ten times that, so pixels
// across the edge have next to no weight, while noise of 0.02 lies well within it and is averaged
// away. The edge at column 60 is inside the first tile, away from the seam at 128.
TEST_F(DenoiseFrame, NoisyStepEdgeLosesNoiseAndStaysSharp) {
    captureSettings.Noise = 1.0f;
    constexpr std::int32_t w = 256, h = 128;
    std::vector<float> frame(w * h * 3);
    std::mt19937 random(4);
    std::normal_distribution<float> noise(0.0f, 0.02f);
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) frame[(y * w + x) * 3 + c] = (x < 60 ? 0.25f : 0.75f) + noise(random);
    // Mean absolute error of the middle channel over columns x0 up to but not including x1. It
    // reads the frame by reference, so the same call measures the noise before filtering and what
    // remains after it.
    const auto error = [&](std::int32_t x0, std::int32_t x1, float level) {
        double sum = 0;
        for (std::int32_t y = 0; y < h; ++y)
            for (std::int32_t x = x0; x < x1; ++x) sum += std::abs(frame[(y * w + x) * 3 + 1] - level);
        return sum / (h * (x1 - x0));
    };
    const double leftBefore = error(0, 56, 0.25f), rightBefore = error(64, w, 0.75f);
    denoiseWithSettings(frame.data(), w, h);
    EXPECT_LT(error(0, 56, 0.25f), 0.5 * leftBefore);
    EXPECT_LT(error(64, w, 0.75f), 0.5 * rightBefore);
    for (std::int32_t y = 0; y < h; ++y) {
        // Columns 59 and 60 touch the edge. Blurring across it would pull both towards 0.5, far
        // outside the tolerance.
        EXPECT_NEAR(frame[(y * w + 59) * 3 + 1], 0.25f, 0.04f) << y;
        EXPECT_NEAR(frame[(y * w + 60) * 3 + 1], 0.75f, 0.04f) << y;
    }
}

// The frame has 3 by 2 tiles. In serial order the first one is under way when the flag is set; it
// must still be completed, and the other five must keep their source values.
TEST_F(DenoiseFrame, AbortDuringTheFirstTileChangesOnlyThatTile) {
    captureSettings.Noise = 1.0f;
    constexpr std::int32_t w = 300, h = 200;
    const std::vector<float> source = noisyFrame(w, h, 12);
    std::vector<float> full = source;
    const ImageWindow firstTile = tileOf(full, w, h, 0, 0);
    bilateralFilter(firstTile, firstTile, 2.0f, 2.0f, 0.0f, 0.05f, 4);
    std::vector<float> frame = source;
    {
        SerialExecutionScope serial;
        allocation_failure::onNth(3, [] { pipelineFlags.abortRequested = 1; });  // inside the first tile
        denoiseWithSettings(frame.data(), w, h);
        allocation_failure::disarm();
    }
    std::vector<float> original = source;
    for (std::int32_t top = 0; top < h; top += 128)
        for (std::int32_t left = 0; left < w; left += 128) {
            const bool first = top == 0 && left == 0;
            EXPECT_TRUE(sameTile(frame, first ? full : original, w, h, left, top)) << left << "," << top;
        }
}

TEST_F(DenoiseFrame, AbortWithTilesInParallelLetsStartedTilesFinish) {
    captureSettings.Noise = 1.0f;
    constexpr std::int32_t w = 640, h = 256;
    const std::vector<float> source = noisyFrame(w, h, 13);
    std::vector<float> full = source;
    // This complete run supplies the filtered tiles to compare with, and comes before the hook is
    // armed so that its allocations do not count.
    denoiseWithSettings(full.data(), w, h);
    std::vector<float> frame = source, original = source;
    allocation_failure::onNth(3, [] { pipelineFlags.abortRequested = 1; });  // in this thread's first tile
    denoiseWithSettings(frame.data(), w, h);
    allocation_failure::disarm();
    int filtered = 0;
    for (std::int32_t top = 0; top < h; top += 128)
        for (std::int32_t left = 0; left < w; left += 128) {
            // Every tile is either untouched or wholly filtered.
            const bool done = sameTile(frame, full, w, h, left, top);
            EXPECT_TRUE(done || sameTile(frame, original, w, h, left, top)) << left << "," << top;
            filtered += done;
        }
    // The tile in which the flag was set is finished, hence at least one. There is no upper bound,
    // because other threads may have completed any number of tiles by then.
    EXPECT_GE(filtered, 1);
}

TEST_F(DenoiseFrame, AbortBeforeTheCallLeavesTheFrame) {
    captureSettings.Noise = 1.0f;
    std::vector<float> frame = noisyFrame(300, 200, 2);
    const std::vector<float> before = frame;
    pipelineFlags.abortRequested = 1;
    denoiseWithSettings(frame.data(), 300, 200);
    EXPECT_EQ(frame, before);
}

// With a width or height of 0 the null pointer must not be read. A NaN from a zero sigma would
// also be caught, since it compares unequal to everything.
TEST_F(DenoiseFrame, NothingToDoForEmptyFramesOrNoNoiseSetting) {
    denoiseWithSettings(nullptr, 640, 0);
    denoiseWithSettings(nullptr, 0, 480);
    captureSettings.Noise = 0.0f;  // a colour sigma of 0
    std::vector<float> frame = noisyFrame(130, 130, 6);
    const std::vector<float> before = frame;
    denoiseWithSettings(frame.data(), 130, 130);
    EXPECT_EQ(frame, before);
}

TEST_F(DenoiseFrame, AllocationFailureInATileReachesTheCaller) {
    captureSettings.Noise = 1.0f;
    std::vector<float> frame = noisyFrame(300, 200, 7);
    const std::vector<float> before = frame;
    {
        SerialExecutionScope serial;
        allocation_failure::failNth(3);
        EXPECT_THROW(denoiseWithSettings(frame.data(), 300, 200), std::bad_alloc);
        allocation_failure::disarm();
    }
    EXPECT_EQ(frame, before);  // the first tile failed before writing anything
    // With tiles on several threads: a failure in whichever tile reaches the
    // caller. The pool is started first, so that the failure falls in a tile.
    static_cast<void>(engine::concurrency());
    // Counts allocations on all threads, unlike the serial part above. The frame is not compared
    // afterwards, because other tiles may already have been filtered when one fails.
    allocation_failure::failNthAnywhere(12);
    bool threw = false;
    try {
        denoiseWithSettings(frame.data(), 300, 200);
    } catch (const std::bad_alloc&) {
        threw = true;
    }
    allocation_failure::disarm();
    EXPECT_TRUE(threw);
}

}  // namespace
