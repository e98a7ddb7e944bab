#include "engine/tilt_shift_blur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "settings/capture_settings.h"
#include "engine/driver_decisions.h"
#include "engine/reference/tilt_shift_blur_reference.h"
#include "engine/tilt_shift_blur_recursion.h"

namespace {

using Frame = std::vector<float>;

Frame randomFrame(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    Frame frame(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    for (float& f : frame) f = value(random);
    return frame;
}

// Which rows of `after` differ from `before` anywhere.
std::string changedRows(const Frame& before, const Frame& after, int width, int height) {
    std::string rows;
    const std::size_t rowFloats = static_cast<std::size_t>(width) * 3;
    for (int y = 0; y < height; ++y) {
        const bool changed = std::memcmp(before.data() + y * rowFloats, after.data() + y * rowFloats,
                                         rowFloats * sizeof(float)) != 0;
        rows += changed ? 'x' : '.';
    }
    return rows;
}

// 'x' for rows [first, last] of `height`, '.' elsewhere; ranges as pairs.
std::string rowPattern(int height, const std::vector<std::pair<int, int>>& ranges) {
    std::string rows(static_cast<std::size_t>(height), '.');
    for (auto [first, last] : ranges)
        for (int y = first; y <= last; ++y) rows[static_cast<std::size_t>(y)] = 'x';
    return rows;
}

// Both passes on a frame in place, and the plain loops they must match.
struct Blur {
    int width, height;
    float sigmaMax, band;
    AbortFlag abort{0};

    TiltShiftBlurPass pass() const { return {width, height, sigmaMax, band, abort}; }
    void rows(Frame& f) const { tiltShiftBlurRows(f.data(), pass()); }
    void columns(Frame& f) const { tiltShiftBlurColumns(f.data(), pass()); }
    void both(Frame& f) const {
        rows(f);
        columns(f);
    }
    void plainBoth(Frame& f) const {
        reference::tiltShiftBlurRows(f.data(), width, height, sigmaMax, band);
        reference::tiltShiftBlurColumns(f.data(), width, height, sigmaMax, band);
    }
};

using TiltShiftBlur = ::testing::Test;

struct SizeCase {
    int width, height;
    float sigmaMax;
    int topLast, bottomFirst;  // the blurred rows: 0..topLast and bottomFirst..height-1
};

// The default band (160, 240 and 360 rows) and sigmaMax for Blur 1.0, as the
// driver chooses them from the switches of each frame size.
const SizeCase kDefaultSizes[] = {
    {640, 480, 5.0f, 147, 333},
    {1280, 720, 8.0f, 228, 492},
    {1920, 1080, 12.0f, 348, 732},
};

TEST_F(TiltShiftBlur, DefaultBandsBlurTheEdgeRowsAndKeepTheMiddleSharp) {
    for (const SizeCase& size : kDefaultSizes) {
        SCOPED_TRACE(size.height);
        CaptureSettings settings;
        settings.isHD = size.height >= 720 ? 1 : 0;
        settings.isFullHD = size.height >= 1080 ? 1 : 0;
        ASSERT_EQ(blurSigmaMax(settings.isFullHD, settings.isHD, settings.Blur), size.sigmaMax);
        // The rows that are filtered depend on the height alone.
        const Blur blur{5, size.height, size.sigmaMax, tiltShiftBandHeight(settings)};
        const std::string expected = rowPattern(size.height, {{0, size.topLast}, {size.bottomFirst, size.height - 1}});

        const Frame original = randomFrame(blur.width, size.height, 1);
        Frame rows = original;
        blur.rows(rows);
        EXPECT_EQ(changedRows(original, rows, blur.width, size.height), expected);

        Frame columns = original;
        blur.columns(columns);
        EXPECT_EQ(changedRows(original, columns, blur.width, size.height), expected);
    }
}

TEST_F(TiltShiftBlur, MatchesThePlainLoopBitForBit) {
    struct Case {
        int width, height;
        float sigmaMax, band;
    };
    const Case cases[] = {
        {640, 480, 5.0f, 160.0f},   {1280, 720, 8.0f, 240.0f}, {1920, 1080, 12.0f, 360.0f},
        {641, 203, 3.0f, 150.0f},   // a band taller than half the frame, rows not a multiple of four floats
        {37, 50, 2.0f, 0.0f},       // no band: only the start rows of the column pass
        {3, 40, 6.0f, 25.0f},       {29, 3, 6.0f, 2.0f},  // the shortest lines with every start step
        {2, 9, 4.0f, 5.0f},         {9, 2, 4.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const Blur blur{c.width, c.height, c.sigmaMax, c.band};
        const Frame original = randomFrame(c.width, c.height, static_cast<unsigned>(c.width * 7 + c.height));
        Frame expected = original;
        blur.plainBoth(expected);

        Frame actual = original;
        blur.both(actual);
        ASSERT_EQ(actual.size(), expected.size());
        EXPECT_EQ(std::memcmp(actual.data(), expected.data(), actual.size() * sizeof(float)), 0);
        EXPECT_NE(actual, original);
    }
}

TEST_F(TiltShiftBlur, BandHeightFollowsTheFrameSizeSwitches) {
    CaptureSettings settings;
    settings.BlurDist = 20.0f;
    settings.BlurDistHD = 30.0f;
    settings.BlurDistFullHD = 40.0f;
    struct Case {
        std::uint8_t isHD, isFullHD;
        int topLast;  // sigma 1 - y / band over 10 stays above the minimum up to here
    };
    // 1920x1080 sets both switches; isFullHD alone still picks its own band.
    const Case cases[] = {{0, 0, 19}, {1, 0, 29}, {1, 1, 39}, {0, 1, 39}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.isHD) + "/" + std::to_string(c.isFullHD));
        settings.isHD = c.isHD;
        settings.isFullHD = c.isFullHD;
        const Blur blur{4, 200, 100.0f, tiltShiftBandHeight(settings)};
        const Frame original = randomFrame(blur.width, blur.height, 2);
        Frame frame = original;
        blur.rows(frame);
        EXPECT_EQ(changedRows(original, frame, blur.width, blur.height),
                  rowPattern(blur.height, {{0, c.topLast}, {blur.height - c.topLast, blur.height - 1}}));
    }
}

enum class Pass { rows, columns };

TEST_F(TiltShiftBlur, ChangedRowsFollowSigmaBandAndAbort) {
    struct Case {
        const char* what;
        Pass pass;
        int height;
        float band, sigmaMax;
        bool abort;
        std::vector<std::pair<int, int>> changed;
    };
    const Case cases[] = {
        {"zero sigma", Pass::rows, 48, 160.0f, 0.0f, false, {}},
        {"zero sigma", Pass::columns, 48, 160.0f, 0.0f, false, {}},
        {"zero band", Pass::rows, 480, 0.0f, 5.0f, false, {}},
        // The start rows of both sweeps take the weights of sigmaMax whatever the band.
        {"zero band", Pass::columns, 480, 0.0f, 5.0f, false, {{1, 2}, {477, 478}}},
        // Band 80 of 100 rows: row 20 still has sigma 3.75 from the top; from
        // row 21 on the bottom rule, (y - 100) / 80 + 1, wins and stays below
        // the minimum up to row 26.
        {"band over half", Pass::rows, 100, 80.0f, 5.0f, false, {{0, 20}, {27, 99}}},
        {"abort", Pass::rows, 480, 160.0f, 5.0f, true, {}},
        // The column pass tests the flag only once its forward start rows are done.
        {"abort", Pass::columns, 480, 160.0f, 5.0f, true, {{1, 2}}},
    };
    const int width = 8;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + (c.pass == Pass::rows ? " rows" : " columns"));
        Blur blur{width, c.height, c.sigmaMax, c.band};
        blur.abort = c.abort ? 1 : 0;
        const Frame original = randomFrame(width, c.height, 3);
        Frame frame = original;
        if (c.pass == Pass::rows) {
            blur.rows(frame);
        } else {
            blur.columns(frame);
        }
        EXPECT_EQ(changedRows(original, frame, width, c.height), rowPattern(c.height, c.changed));
    }
}

TEST_F(TiltShiftBlur, ConstantFrameStaysConstant) {
    struct Case {
        int width, height;
        float sigmaMax;
    };
    const Case cases[] = {{640, 480, 5.0f}, {1920, 1080, 12.0f}, {3, 3, 12.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        CaptureSettings settings;
        settings.isHD = c.height >= 720 ? 1 : 0;
        settings.isFullHD = c.height >= 1080 ? 1 : 0;
        Frame frame(static_cast<std::size_t>(c.width) * c.height * 3, 0.7f);
        Blur{c.width, c.height, c.sigmaMax, tiltShiftBandHeight(settings)}.both(frame);
        float worst = 0.0f;
        for (float f : frame) worst = std::max(worst, std::fabs(f - 0.7f));
        // The weights sum to 1 only to within rounding, and the recursion's
        // gain divides that error by B (about 0.002 at sigma 12): a few
        // hundred-thousandths, far below one step of an output byte.
        EXPECT_LT(worst, 1e-4f);
    }
}

TEST_F(TiltShiftBlur, ShortestLinesGetOnlyTheNormalisedStartSteps) {
    // Three samples a, b, c with the weights of sigma 5: forward b' = (B b +
    // b1 a) N1, c' = (B c + b1 b' + b2 a) N2; backward b'' = (B b' + b1 c')
    // N1, a'' = (B a + b1 b'' + b2 c') N2.
    const RecursionWeights w = recursionWeightsFor(5.0f);
    const float a = 0.25f, b = 0.5f, c = 1.0f;
    const float b1 = (w.B * b + w.b1 * a) * w.N1;
    const float c1 = (w.B * c + w.b1 * b1 + w.b2 * a) * w.N2;
    const float b2 = (w.B * b1 + w.b1 * c1) * w.N1;
    const float a2 = (w.B * a + w.b1 * b2 + w.b2 * c1) * w.N2;
    const Frame expected = {a2, a2, a2, b2, b2, b2, c1, c1, c1};

    Frame row = {a, a, a, b, b, b, c, c, c};
    Blur{3, 1, 5.0f, 1.0f}.rows(row);  // a band of 1: every row, and the only row, gets sigmaMax
    EXPECT_EQ(row, expected);

    Frame column = {a, a, a, b, b, b, c, c, c};
    Blur{1, 3, 5.0f, 0.0f}.columns(column);  // the start rows do not depend on the band
    EXPECT_EQ(column, expected);
}

TEST_F(TiltShiftBlur, FramesBelowThreeRowsOrColumnsStayInsideTheirMemory) {
    // Exactly sized frames: the address sanitizer catches any sample outside.
    const int sizes[][2] = {{1, 1}, {1, 2}, {2, 1}, {2, 2}, {1, 7}, {7, 1}, {2, 7}, {7, 2}};
    for (const auto& size : sizes) {
        const int width = size[0], height = size[1];
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        Frame frame(static_cast<std::size_t>(width) * height * 3, 0.3f);
        Blur{width, height, 5.0f, 4.0f}.both(frame);
        for (float f : frame) EXPECT_NEAR(f, 0.3f, 1e-6f);
    }
    // Empty frames are left alone without being read.
    const AbortFlag running{0};
    tiltShiftBlurRows(nullptr, {0, 0, 5.0f, 4.0f, running});
    tiltShiftBlurColumns(nullptr, {0, 0, 5.0f, 4.0f, running});
    tiltShiftBlurRows(nullptr, {0, 5, 5.0f, 4.0f, running});
    tiltShiftBlurColumns(nullptr, {5, 0, 5.0f, 4.0f, running});
}

}  // namespace
