/*
 * Checks the bilateral filter from its choice of axes and method up to whole filtered pictures.
 * The filter turns each pixel into a position, made of the reference colour and the coordinates
 * along the filtered axes, each divided by its sigma, runs the lattice filter over these and
 * divides by the summed weight. Most tests filter a Picture in place through its window and
 * compare it with a copy taken beforehand. Many comparisons are bit for bit, so the order of
 * arithmetic matters. Input that cannot be filtered must leave the window untouched, which is why
 * several tests also check that something did change.
 */
#include "engine/bilateral_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <random>
#include <thread>
#include <vector>

#include "engine/permutohedral_lattice.h"
#include "support/allocation_failure.h"

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Packed float samples with the window over them.
struct Picture {
    // Owns the floats; window.data points into this vector, so anything that makes it reallocate
    // leaves the window dangling.
    std::vector<float> samples;
    ImageWindow window;
    // The strides count floats, not bytes: one pixel is channels apart, one row channels * width,
    // one frame channels * width * height. A 5 x 4 picture with 4 channels has strides 4, 20 and
    // 80. The cast comes first so that the sample count is multiplied in size_t.
    Picture(std::int32_t width, std::int32_t height, std::int32_t frames, std::int32_t channels, float fill = 0.0f)
        : samples(static_cast<std::size_t>(width) * height * frames * channels, fill),
          window{width, height, frames, channels, channels, channels * width, channels * width * height, samples.data()} {}
    // A default copy would leave the new window pointing at the samples of the other picture, and
    // filtering the copy would change the original. Declaring this also suppresses the implicit
    // move, so moving a Picture copies it.
    Picture(const Picture& other) : samples(other.samples), window(other.window) { window.data = samples.data(); }
    Picture& operator=(const Picture& other) {
        samples = other.samples;
        window = other.window;
        window.data = samples.data();
        return *this;
    }
    float* at(std::int32_t x, std::int32_t y, std::int32_t t = 0) { return pixelAt(window, x, y, t); }
    // Compares bits, not values: 0.0 and -0.0 differ, and a NaN equals an identical NaN. The
    // window sizes are not compared, only the samples.
    bool operator==(const Picture& other) const {
        return samples.size() == other.samples.size() &&
               std::memcmp(samples.data(), other.samples.data(), samples.size() * sizeof(float)) == 0;
    }
};

// The same arguments give the same picture again within a run, so a test can call this a second
// time to get back the unfiltered source.
Picture noisy(std::int32_t width, std::int32_t height, std::int32_t frames, std::uint32_t seed) {
    Picture p(width, height, frames, 3);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> sample(0.2f, 0.8f);
    for (float& s : p.samples) s = sample(random);
    return p;
}

// An axis counts when its sigma is above 0 and at most 10 times its length, and d is the 3 colours
// plus the axes that count. With a width of 8 the limit is 80: a sigma of 80 keeps x and gives d =
// 5, while 80.01 drops it and gives d = 4.
TEST(BilateralAxes, FilteredAxesAndDimensions) {
    struct Case {
        std::int32_t width, height, frames;
        float sx, sy, st;
        bool x, y, t;
        std::int32_t d;
    };
    const Case cases[] = {
        {128, 128, 1, 4, 4, 0, true, true, false, 5},  // the frame tiles
        {1, 128, 1, 0, 4, 0, false, true, false, 4},
        {8, 8, 3, 2, 2, 1, true, true, true, 6},
        {8, 8, 1, kInfinity, 2, 0, false, true, false, 4},
        {8, 8, 1, 80, 2, 0, true, true, false, 5},     // exactly 10 x width
        {8, 8, 1, 80.01f, 2, 0, false, true, false, 4},
        {1, 1, 1, 0, 0, 0, false, false, false, 3},
    };
    for (const Case& c : cases) {
        // The data pointer is null and the strides past the first are 0: the choice of axes
        // depends on sizes and sigmas, so no pixel is needed.
        const ImageWindow im{c.width, c.height, c.frames, 3, 3, 0, 0, nullptr};
        const BilateralAxes axes = bilateralAxes(im, 3, c.sx, c.sy, c.st);
        EXPECT_EQ(axes.x, c.x) << c.width << "x" << c.height << "x" << c.frames << " sx " << c.sx;
        EXPECT_EQ(axes.y, c.y) << c.width << "x" << c.height << "x" << c.frames;
        EXPECT_EQ(axes.t, c.t) << c.width << "x" << c.height << "x" << c.frames;
        EXPECT_EQ(axes.d, c.d) << c.width << "x" << c.height << "x" << c.frames;
    }
}

// Small kernels take method 1 whatever d is; the cases put the switch between 15 and 25 taps.
// Beyond that d decides: 3 and 4 give method 2, 5 and 10 give 4, and 11 gives 5. With a sigma of
// 1e30 the tap count is far outside the range of a 32-bit integer and must still lead to method 2.
TEST(BilateralAxes, AutomaticMethodByKernelSizeAndDimensions) {
    struct Case {
        BilateralAxes axes;
        float sx, sy, st;
        std::int32_t method;
    };
    const Case cases[] = {
        {{true, true, false, 5}, 4, 4, 0, 4},     // 25 x 25 taps in 5 dimensions
        {{false, false, false, 3}, 0, 0, 0, 1},   // a single tap
        {{true, true, false, 5}, 0.5f, 0.34f, 0, 1},  // 5 x 3 taps: 15
        {{true, true, false, 5}, 0.5f, 0.5f, 0, 4},   // 5 x 5 taps: 25
        {{true, true, false, 4}, 2, 2, 0, 2},
        {{true, true, true, 10}, 2, 2, 2, 4},
        {{true, true, true, 11}, 2, 2, 2, 5},
        {{true, false, false, 3}, 1e30f, 0, 0, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(automaticBilateralMethod(c.axes, c.sx, c.sy, c.st), c.method) << "d " << c.axes.d << " sx " << c.sx;
}

TEST(BilateralFilter, PositionsAreColourThenCoordinatesAndTheResultIsDividedByTheWeight) {
    // A window inside a wider frame, filtered in place; the expected result
    // is built by hand from the lattice filter.
    Picture frame = noisy(9, 6, 1, 14);
    // Covers columns 2 to 6 and rows 1 to 4 of the frame, keeping the strides of the frame, so the
    // filter has to step over pixels that are not its own.
    const ImageWindow im = subWindow(frame.window, 2, 1, 0, 5, 4, 1);
    const float sx = 1.5f, sy = 2.5f, sc = 0.2f;
    Picture positions(5, 4, 1, 5), values(5, 4, 1, 4);
    for (std::int32_t y = 0; y < 4; ++y)
        for (std::int32_t x = 0; x < 5; ++x) {
            const float* p = pixelAt(im, x, y, 0);
            float* position = positions.at(x, y);
            float* value = values.at(x, y);
            for (int c = 0; c < 3; ++c) {
                // Multiplied by the reciprocal, not divided by sc: the two can differ in the last
                // bit, and the results are compared exactly below.
                position[c] = p[c] * (1.0f / sc);
                value[c] = p[c];
            }
            // Coordinates count from the corner of the window, not of the frame: frame pixel (2,
            // 1) has position 0, 0.
            position[3] = static_cast<float>(x) * (1.0f / sx);
            position[4] = static_cast<float>(y) * (1.0f / sy);
            // A channel of ones goes through the same filter as the colours and so collects the
            // sum of the weights, by which the colours are divided later.
            value[3] = 1.0f;
        }
    // The positions are already scaled by their sigmas, so the lattice gets a deviation of 1 in
    // all 5 dimensions. This has to run before bilateralFilter, which overwrites the window.
    const FloatImage filtered = latticeFilter(positions.window, positions.window, values.window, std::vector<float>(5, 1.0f), 4);
    ASSERT_NE(filtered.data, nullptr);
    const Picture before = frame;
    bilateralFilter(im, im, sx, sy, 0.0f, sc, 4);
    for (std::int32_t y = 0; y < 6; ++y)
        for (std::int32_t x = 0; x < 9; ++x)
            for (int c = 0; c < 3; ++c) {
                // Frame pixel (3, 2) is compared with lattice result (1, 1). Pixels outside the
                // window must keep their old value exactly.
                const bool inside = x >= 2 && x < 7 && y >= 1 && y < 5;
                float expected = before.samples[(y * 9 + x) * 3 + c];
                if (inside) {
                    const float* r = pixelAt(filtered, x - 2, y - 1, 0);
                    expected = r[c] * (1.0f / r[3]);
                }
                ASSERT_EQ(frame.at(x, y)[c], expected) << x << "," << y << " channel " << c;
            }
}

// A weighted mean of equal values is that value, whatever the weights. The tolerance allows for
// rounding in the sum and the division.
TEST(BilateralFilter, UniformWindowComesOutUnchanged) {
    Picture p(37, 23, 1, 3);
    for (std::size_t i = 0; i < p.samples.size(); ++i) p.samples[i] = i % 3 == 0 ? 0.3f : i % 3 == 1 ? 0.55f : 0.9f;
    const Picture before = p;
    bilateralFilter(p.window, p.window, 4, 4, 0, 0.1f, 4);
    for (std::size_t i = 0; i < p.samples.size(); ++i) ASSERT_NEAR(p.samples[i], before.samples[i], 1e-6f) << i;
}

// All axes are 1 long, so the spatial sigmas of 4 do not count and colour alone forms the
// position. The weight of the single pixel cancels in the division.
TEST(BilateralFilter, SinglePixelComesOutAsItsOwnValue) {
    Picture p(1, 1, 1, 3);
    p.samples = {0.25f, 0.5f, 0.75f};
    bilateralFilter(p.window, p.window, 4, 4, 4, 0.1f, 4);
    EXPECT_NEAR(p.samples[0], 0.25f, 1e-6f);
    EXPECT_NEAR(p.samples[1], 0.5f, 1e-6f);
    EXPECT_NEAR(p.samples[2], 0.75f, 1e-6f);
}

// Filtering with a sigma of 0 along an axis equals filtering each slice
// across that axis on its own.
struct SplitCase {
    const char* axis;
    float sx, sy, st;
};

class BilateralSplit : public ::testing::TestWithParam<SplitCase> {};

// Both ways have to agree bit for bit. For "y" the 4 x 6 x 3 picture is cut into 6 slices of 4 x 1
// x 3, each filtered in place inside the sliced copy.
TEST_P(BilateralSplit, ZeroSigmaFiltersEachSliceOnItsOwn) {
    const SplitCase c = GetParam();
    const std::int32_t w = 4, h = 6, frames = 3;
    Picture whole = noisy(w, h, frames, 21);
    Picture sliced = whole;
    bilateralFilter(whole.window, whole.window, c.sx, c.sy, c.st, 0.2f, 4);
    const std::string axis = c.axis;
    const std::int32_t count = axis == "x" ? w : axis == "y" ? h : frames;
    for (std::int32_t i = 0; i < count; ++i) {
        const ImageWindow slice = axis == "x"   ? subWindow(sliced.window, i, 0, 0, 1, h, frames)
                                  : axis == "y" ? subWindow(sliced.window, 0, i, 0, w, 1, frames)
                                                : subWindow(sliced.window, 0, 0, i, w, h, 1);
        // The other sigma on the split axis does not matter: the slice is 1 long there.
        bilateralFilter(slice, slice, c.sx == 0 ? 7.0f : c.sx, c.sy == 0 ? 7.0f : c.sy, c.st == 0 ? 7.0f : c.st, 0.2f, 4);
    }
    EXPECT_TRUE(whole == sliced);
    EXPECT_FALSE(whole == noisy(w, h, frames, 21)) << "nothing was filtered";
}

// The axis letter becomes the end of the test name, so it has to be unique and made of characters
// that GoogleTest allows there.
INSTANTIATE_TEST_SUITE_P(Axes, BilateralSplit,
                         ::testing::Values(SplitCase{"x", 0, 2, 1}, SplitCase{"y", 2, 0, 1}, SplitCase{"t", 2, 2, 0}),
                         [](const auto& info) { return std::string(info.param.axis); });

// With a colour sigma of 10, samples between 0 and 1 are at most a tenth of a sigma apart per
// channel, so colour hardly separates the columns. Any leak across x would carry the changed green
// of column 0 into columns 1 to 3.
TEST(BilateralFilter, ColumnsOfAFourPixelWindowDoNotMix) {
    Picture p = noisy(4, 16, 1, 5);
    for (std::int32_t y = 0; y < 16; ++y) p.at(0, y)[0] = 0.0f;  // a column far from the others in red
    Picture changed = p;
    for (std::int32_t y = 0; y < 16; ++y) changed.at(0, y)[1] = 1.0f;
    bilateralFilter(p.window, p.window, 0, 3, 0, 10.0f, 4);
    bilateralFilter(changed.window, changed.window, 0, 3, 0, 10.0f, 4);
    for (std::int32_t y = 0; y < 16; ++y)
        for (std::int32_t x = 1; x < 4; ++x)
            for (int c = 0; c < 3; ++c) ASSERT_EQ(p.at(x, y)[c], changed.at(x, y)[c]) << x << "," << y;
}

// The row is 8 wide, so the limit is 80. A sigma of 1000 must act exactly like infinity, while 80
// itself still takes x into account and gives another result.
TEST(BilateralFilter, LargeSpatialSigmaLeavesThePositionOut) {
    const Picture source = noisy(8, 1, 1, 8);
    Picture infinite = source, beyond = source, atLimit = source;
    bilateralFilter(infinite.window, infinite.window, kInfinity, 0, 0, 0.3f, 4);
    bilateralFilter(beyond.window, beyond.window, 1000.0f, 0, 0, 0.3f, 4);
    bilateralFilter(atLimit.window, atLimit.window, 80.0f, 0, 0, 0.3f, 4);
    EXPECT_TRUE(infinite == beyond);
    EXPECT_FALSE(atLimit == beyond);
    // Without x, where a pixel stands does not matter: reversing the row
    // reverses the result (up to the order of summation).
    Picture reversed = source;
    for (std::int32_t x = 0; x < 8; ++x)
        for (int c = 0; c < 3; ++c) reversed.at(x, 0)[c] = source.samples[(7 - x) * 3 + c];
    bilateralFilter(reversed.window, reversed.window, kInfinity, 0, 0, 0.3f, 4);
    for (std::int32_t x = 0; x < 8; ++x)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(reversed.at(x, 0)[c], infinite.samples[(7 - x) * 3 + c], 1e-5f);
}

// Method 0 asks for the automatic choice. Sigmas of 2 on two axes make a large kernel in 5
// dimensions, which leads to method 4.
TEST(BilateralFilter, AutomaticChoiceOfTheLatticeMatchesMethodFour) {
    Picture automatic = noisy(20, 12, 1, 2);
    Picture four = automatic;
    bilateralFilter(automatic.window, automatic.window, 2, 2, 0, 0.1f, 0);
    bilateralFilter(four.window, four.window, 2, 2, 0, 0.1f, 4);
    EXPECT_TRUE(automatic == four);
    EXPECT_FALSE(automatic == noisy(20, 12, 1, 2));
}

// Methods 1, 2 and 5 are not carried out, whether asked for or chosen automatically, as with the
// tiny kernel. NaN has a case of its own because it fails every ordered comparison: a check for sc
// <= 0 would let it through. In the last case even the darkest sample gives 0.2 / 1e-6 = 200,000,
// too large for the lattice.
TEST(BilateralFilter, CasesItCannotFilterLeaveTheWindowAsItWas) {
    struct Case {
        const char* what;
        float sx, sy, sc;
        std::int32_t method;
    };
    const Case cases[] = {
        {"method 1", 2, 2, 0.1f, 1},
        {"method 2", 2, 2, 0.1f, 2},
        {"method 5", 2, 2, 0.1f, 5},
        {"automatic choice of a tiny kernel", 0.1f, 0.1f, 0.1f, 0},
        {"colour sigma 0", 2, 2, 0.0f, 4},
        {"negative colour sigma", 2, 2, -0.1f, 4},
        {"colour sigma NaN", 2, 2, NAN, 4},
        {"positions beyond the lattice", 2, 2, 1e-6f, 4},
    };
    for (const Case& c : cases) {
        Picture p = noisy(9, 7, 1, 4);
        const Picture before = p;
        bilateralFilter(p.window, p.window, c.sx, c.sy, 0, c.sc, c.method);
        EXPECT_TRUE(p == before) << c.what;
    }
}

TEST(BilateralFilter, ReferenceSmallerThanTheImageIsNotRead) {
    Picture p = noisy(9, 7, 1, 4);
    const Picture before = p;
    // One row short: 6 rows for an image of 7, so the last image row has no reference colours.
    const ImageWindow small = subWindow(p.window, 0, 0, 0, 9, 6, 1);
    bilateralFilter(p.window, small, 2, 2, 0, 0.1f, 4);
    EXPECT_TRUE(p == before);
}

TEST(BilateralFilter, ColoursComeFromTheReference) {
    // A step in the image, a uniform reference: the filter becomes a plain
    // Gaussian and blurs the step.
    Picture im(24, 8, 1, 3), ref(24, 8, 1, 3, 0.5f);
    for (std::int32_t y = 0; y < 8; ++y)
        for (std::int32_t x = 0; x < 24; ++x)
            for (int c = 0; c < 3; ++c) im.at(x, y)[c] = x < 12 ? 0.2f : 0.8f;
    Picture self = im;
    bilateralFilter(im.window, ref.window, 2, 2, 0, 0.1f, 4);
    bilateralFilter(self.window, self.window, 2, 2, 0, 0.1f, 4);
    // The step starts at 0.6. With a uniform reference all colour distances are 0, so both sides
    // mix and neighbouring columns end up close.
    EXPECT_LT(im.at(12, 4)[0] - im.at(11, 4)[0], 0.3f);
    // Here the image is its own reference, and the step is 0.6 / 0.1 = 6 sigmas in each channel,
    // so hardly any weight crosses it.
    EXPECT_GT(self.at(12, 4)[0] - self.at(11, 4)[0], 0.55f);
}

// Standard deviation of channel 0 over columns [x0, x1) of rows [2, h - 2).
double spread(Picture& p, std::int32_t x0, std::int32_t x1) {
    double sum = 0, sq = 0;
    int n = 0;
    for (std::int32_t y = 2; y < p.window.height - 2; ++y)
        for (std::int32_t x = x0; x < x1; ++x) {
            const double v = p.at(x, y)[0];
            sum += v;
            sq += v * v;
            ++n;
        }
    const double mean = sum / n;
    return std::sqrt(sq / n - mean * mean);
}

// The step of 0.4 is 4 colour sigmas per channel and the noise of 0.03 only 0.3, so noise is
// averaged away while the sides stay apart. The spread is taken over columns 2 to 29 and 34 to 61,
// clear of the edge; columns 31 and 32, right at it, are then checked in every row.
TEST(BilateralFilter, NoisyStepEdgeLosesNoiseAndKeepsItsEdge) {
    constexpr std::int32_t w = 64, h = 48;
    Picture p(w, h, 1, 3);
    std::mt19937 random(17);
    std::normal_distribution<float> noise(0.0f, 0.03f);
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) p.at(x, y)[c] = (x < w / 2 ? 0.3f : 0.7f) + noise(random);
    const double leftBefore = spread(p, 2, w / 2 - 2), rightBefore = spread(p, w / 2 + 2, w - 2);
    bilateralFilter(p.window, p.window, 2, 2, 0, 0.1f, 4);
    EXPECT_LT(spread(p, 2, w / 2 - 2), 0.5 * leftBefore);
    EXPECT_LT(spread(p, w / 2 + 2, w - 2), 0.5 * rightBefore);
    for (std::int32_t y = 0; y < h; ++y) {
        EXPECT_NEAR(p.at(w / 2 - 1, y)[0], 0.3f, 0.06f) << y;
        EXPECT_NEAR(p.at(w / 2, y)[0], 0.7f, 0.06f) << y;
    }
}

TEST(BilateralFilter, AllocationFailureReleasesEverythingAndLeavesTheWindow) {
    const Picture source = noisy(10, 6, 1, 31);
    Picture p = source;
    bool touched = false;
    std::size_t failures = 0;
    // On a thread of its own, whose lattice arena starts empty.
    std::exception_ptr broken;
    // An exception that leaves a thread function ends the program, so it is caught inside, carried
    // out in broken and rethrown after the join.
    std::thread([&] {
        try {
            failures = allocation_failure::everyFailurePoint([&] {
                // Each attempt starts from the source again. p already has the right size, so the
                // copy reuses its storage and adds no allocation of its own.
                p = source;
                try {
                    bilateralFilter(p.window, p.window, 2, 2, 0, 0.1f, 4);
                } catch (const std::bad_alloc&) {
                    // Compared before rethrowing, while p is still as the failed call left it. The
                    // rethrow is needed so that everyFailurePoint learns of the failure.
                    touched = touched || !(p == source);
                    throw;
                }
            });
        } catch (...) {
            broken = std::current_exception();
        }
    }).join();
    if (broken) std::rethrow_exception(broken);
    // Positions, values, the deviations and their reciprocals, the arena's
    // chunk and the result, each image with its counter.
    EXPECT_EQ(failures, 9u);
    EXPECT_FALSE(touched);
}

TEST(BilateralFilter, PositionsUpToTheLimitOfTheLatticeRangeAreFiltered) {
    // Colour near 0.8 over a sigma of 4e-4 elevates to about 13,800; a row
    // of 7000 pixels with sx = 1 to about 25,600 (d = 4). A tenth of the
    // colour sigma, or sx = 0.7, carries the positions beyond 16 bits.
    Picture bright(9, 7, 1, 3, 0.8f);
    // Red rises by 1e-4 per column, a quarter of the larger colour sigma, so neighbours mix and
    // filtering shows. A uniform picture could come out unchanged and look as if it had been
    // refused.
    for (std::int32_t y = 0; y < 7; ++y)
        for (std::int32_t x = 0; x < 9; ++x) bright.at(x, y)[0] = 0.8f + 1e-4f * static_cast<float>(x);
    const Picture wide = noisy(7000, 1, 1, 3);
    // For colour, 0.8 / 4e-4 = 2000 before elevation; a tenth of that sigma makes about 138,000
    // out of 13,800. For the row, 25,600 / 0.7 is about 36,600, above the 32,767 that a signed
    // 16-bit number can hold.
    struct Case {
        const char* what;
        const Picture& source;
        float sx, sc;
        bool filtered;
    };
    const Case cases[] = {
        {"colour sigma 4e-4", bright, 2, 4e-4f, true},
        {"colour sigma 4e-5", bright, 2, 4e-5f, false},
        {"7000 pixels, sx 1", wide, 1, 0.1f, true},
        {"7000 pixels, sx 0.7", wide, 0.7f, 0.1f, false},
    };
    for (const Case& c : cases) {
        Picture p = c.source;
        bilateralFilter(p.window, p.window, c.sx, 2, 0, c.sc, 4);
        EXPECT_EQ(!(p == c.source), c.filtered) << c.what;
    }
}

}  // namespace
