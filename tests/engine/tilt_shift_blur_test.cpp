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
#include "settings/pipeline_flags.h"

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

// The plain loops the passes must match bit for bit: one channel or one
// column at a time, straight down the description of the filter.
struct Weights {
    float B, b1, b2, b3, N1, N2;
};

Weights weightsFor(float sigma) {
    GaussianCoefficients c{};
    recursiveGaussianCoefficients(sigma, c);
    return {c.B, c.b1, c.b2, c.b3, 1.0f / (c.B + c.b1), 1.0f / ((c.B + c.b1) + c.b2)};
}

float referenceSigma(int y, int height, float band, float sigmaMax) {
    const float t = static_cast<float>(y);
    const float h = static_cast<float>(height);
    float f = 0.0f;
    if (!(t >= band)) f = 1.0f - t / band;
    if (t > h - band) f = (t - h) / band + 1.0f;
    return f * sigmaMax;
}

// x[k] is s[k * stride]; the start steps are made as far as the signal reaches.
void referenceSweeps(float* s, int n, std::ptrdiff_t stride, const Weights& w) {
    auto x = [&](int k) -> float& { return s[k * stride]; };
    if (n >= 2) x(1) = (w.B * x(1) + w.b1 * x(0)) * w.N1;
    if (n >= 3) x(2) = (w.B * x(2) + w.b1 * x(1) + w.b2 * x(0)) * w.N2;
    for (int k = 3; k < n; ++k) x(k) = w.B * x(k) + w.b1 * x(k - 1) + w.b2 * x(k - 2) + w.b3 * x(k - 3);
    if (n >= 2) x(n - 2) = (w.B * x(n - 2) + w.b1 * x(n - 1)) * w.N1;
    if (n >= 3) x(n - 3) = (w.B * x(n - 3) + w.b1 * x(n - 2) + w.b2 * x(n - 1)) * w.N2;
    for (int k = n - 4; k >= 0; --k) x(k) = w.B * x(k) + w.b1 * x(k + 1) + w.b2 * x(k + 2) + w.b3 * x(k + 3);
}

void referenceRows(float* image, int width, int height, float sigmaMax, float band) {
    if (sigmaMax == 0.0f) return;
    for (int y = 0; y < height; ++y) {
        const float sigma = referenceSigma(y, height, band, sigmaMax);
        if (!(sigma > minBlurSigma)) continue;
        const Weights w = weightsFor(sigma);
        for (int c = 0; c < 3; ++c) referenceSweeps(image + static_cast<std::ptrdiff_t>(y) * width * 3 + c, width, 3, w);
    }
}

void referenceColumns(float* image, int width, int height, float sigmaMax, float band) {
    if (sigmaMax == 0.0f) return;
    const std::ptrdiff_t rowFloats = static_cast<std::ptrdiff_t>(width) * 3;
    const Weights edge = weightsFor(sigmaMax);
    std::vector<Weights> rowWeights(static_cast<std::size_t>(height));
    std::vector<bool> filtered(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const float sigma = referenceSigma(y, height, band, sigmaMax);
        filtered[y] = sigma > minBlurSigma;
        if (filtered[y]) rowWeights[y] = weightsFor(sigma);
    }
    for (std::ptrdiff_t i = 0; i < rowFloats; ++i) {
        float* s = image + i;
        auto x = [&](int k) -> float& { return s[k * rowFloats]; };
        const Weights& w = edge;
        const int n = height;
        if (n >= 2) x(1) = (w.B * x(1) + w.b1 * x(0)) * w.N1;
        if (n >= 3) x(2) = (w.B * x(2) + w.b1 * x(1) + w.b2 * x(0)) * w.N2;
        for (int k = 3; k < n; ++k) {
            if (!filtered[k]) continue;
            const Weights& r = rowWeights[k];
            x(k) = r.B * x(k) + r.b1 * x(k - 1) + r.b2 * x(k - 2) + r.b3 * x(k - 3);
        }
        if (n >= 2) x(n - 2) = (w.B * x(n - 2) + w.b1 * x(n - 1)) * w.N1;
        if (n >= 3) x(n - 3) = (w.B * x(n - 3) + w.b1 * x(n - 2) + w.b2 * x(n - 1)) * w.N2;
        for (int k = n - 4; k >= 0; --k) {
            if (!filtered[k]) continue;
            const Weights& r = rowWeights[k];
            x(k) = r.B * x(k) + r.b1 * x(k + 1) + r.b2 * x(k + 2) + r.b3 * x(k + 3);
        }
    }
}

class TiltShiftBlur : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        captureSettings.resetToDefaults();
        pipelineFlags.abortRequested = 0;
    }
    // The switches of the three frame sizes, as the options set them.
    static void selectSize(int height) {
        captureSettings.isHD = height >= 720 ? 1 : 0;
        captureSettings.isFullHD = height >= 1080 ? 1 : 0;
    }
};

struct SizeCase {
    int width, height;
    float sigmaMax;
    int topLast, bottomFirst;  // the blurred rows: 0..topLast and bottomFirst..height-1
};

// The default band (160, 240 and 360 rows) and sigmaMax for Blur 1.0.
const SizeCase kDefaultSizes[] = {
    {640, 480, 5.0f, 147, 333},
    {1280, 720, 8.0f, 228, 492},
    {1920, 1080, 12.0f, 348, 732},
};

TEST_F(TiltShiftBlur, DefaultBandsBlurTheEdgeRowsAndKeepTheMiddleSharp) {
    for (const SizeCase& size : kDefaultSizes) {
        SCOPED_TRACE(size.height);
        selectSize(size.height);
        const int width = 5;  // the rows that are filtered depend on the height alone
        const std::string expected = rowPattern(size.height, {{0, size.topLast}, {size.bottomFirst, size.height - 1}});

        const Frame original = randomFrame(width, size.height, 1);
        Frame rows = original;
        tiltShiftBlurRows(rows.data(), width, size.height, size.sigmaMax);
        EXPECT_EQ(changedRows(original, rows, width, size.height), expected);

        Frame columns = original;
        tiltShiftBlurColumns(columns.data(), width, size.height, size.sigmaMax);
        EXPECT_EQ(changedRows(original, columns, width, size.height), expected);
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
        captureSettings.BlurDist = c.band;
        const Frame original = randomFrame(c.width, c.height, static_cast<unsigned>(c.width * 7 + c.height));
        Frame expected = original;
        referenceRows(expected.data(), c.width, c.height, c.sigmaMax, c.band);
        referenceColumns(expected.data(), c.width, c.height, c.sigmaMax, c.band);

        Frame actual = original;
        tiltShiftBlurRows(actual.data(), c.width, c.height, c.sigmaMax);
        tiltShiftBlurColumns(actual.data(), c.width, c.height, c.sigmaMax);
        ASSERT_EQ(actual.size(), expected.size());
        EXPECT_EQ(std::memcmp(actual.data(), expected.data(), actual.size() * sizeof(float)), 0);
        EXPECT_NE(actual, original);
    }
}

TEST_F(TiltShiftBlur, BandHeightFollowsTheFrameSizeSwitches) {
    captureSettings.BlurDist = 20.0f;
    captureSettings.BlurDistHD = 30.0f;
    captureSettings.BlurDistFullHD = 40.0f;
    struct Case {
        std::uint8_t isHD, isFullHD;
        int topLast;  // sigma 1 - y / band over 10 stays above the minimum up to here
    };
    // 1920x1080 sets both switches; isFullHD alone still picks its own band.
    const Case cases[] = {{0, 0, 19}, {1, 0, 29}, {1, 1, 39}, {0, 1, 39}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.isHD) + "/" + std::to_string(c.isFullHD));
        captureSettings.isHD = c.isHD;
        captureSettings.isFullHD = c.isFullHD;
        const int width = 4, height = 200;
        const Frame original = randomFrame(width, height, 2);
        Frame frame = original;
        tiltShiftBlurRows(frame.data(), width, height, 100.0f);
        EXPECT_EQ(changedRows(original, frame, width, height),
                  rowPattern(height, {{0, c.topLast}, {height - c.topLast, height - 1}}));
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
        captureSettings.BlurDist = c.band;
        pipelineFlags.abortRequested = c.abort ? 1 : 0;
        const Frame original = randomFrame(width, c.height, 3);
        Frame frame = original;
        if (c.pass == Pass::rows) {
            tiltShiftBlurRows(frame.data(), width, c.height, c.sigmaMax);
        } else {
            tiltShiftBlurColumns(frame.data(), width, c.height, c.sigmaMax);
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
        selectSize(c.height);
        Frame frame(static_cast<std::size_t>(c.width) * c.height * 3, 0.7f);
        tiltShiftBlurRows(frame.data(), c.width, c.height, c.sigmaMax);
        tiltShiftBlurColumns(frame.data(), c.width, c.height, c.sigmaMax);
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
    const Weights w = weightsFor(5.0f);
    const float a = 0.25f, b = 0.5f, c = 1.0f;
    const float b1 = (w.B * b + w.b1 * a) * w.N1;
    const float c1 = (w.B * c + w.b1 * b1 + w.b2 * a) * w.N2;
    const float b2 = (w.B * b1 + w.b1 * c1) * w.N1;
    const float a2 = (w.B * a + w.b1 * b2 + w.b2 * c1) * w.N2;
    const Frame expected = {a2, a2, a2, b2, b2, b2, c1, c1, c1};
    captureSettings.BlurDist = 1.0f;  // every row, and the only row, gets sigmaMax

    Frame row = {a, a, a, b, b, b, c, c, c};
    tiltShiftBlurRows(row.data(), 3, 1, 5.0f);
    EXPECT_EQ(row, expected);

    Frame column = {a, a, a, b, b, b, c, c, c};
    captureSettings.BlurDist = 0.0f;  // the start rows do not depend on the band
    tiltShiftBlurColumns(column.data(), 1, 3, 5.0f);
    EXPECT_EQ(column, expected);
}

TEST_F(TiltShiftBlur, FramesBelowThreeRowsOrColumnsStayInsideTheirMemory) {
    // Exactly sized frames: the address sanitizer catches any sample outside.
    const int sizes[][2] = {{1, 1}, {1, 2}, {2, 1}, {2, 2}, {1, 7}, {7, 1}, {2, 7}, {7, 2}};
    for (const auto& size : sizes) {
        const int width = size[0], height = size[1];
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        captureSettings.BlurDist = 4.0f;
        Frame frame(static_cast<std::size_t>(width) * height * 3, 0.3f);
        tiltShiftBlurRows(frame.data(), width, height, 5.0f);
        tiltShiftBlurColumns(frame.data(), width, height, 5.0f);
        for (float f : frame) EXPECT_NEAR(f, 0.3f, 1e-6f);
    }
    // Empty frames are left alone without being read.
    tiltShiftBlurRows(nullptr, 0, 0, 5.0f);
    tiltShiftBlurColumns(nullptr, 0, 0, 5.0f);
    tiltShiftBlurRows(nullptr, 0, 5, 5.0f);
    tiltShiftBlurColumns(nullptr, 5, 0, 5.0f);
}

}  // namespace
