/*
 * Covers the darkening of float RGB frames by an 8-bit mask: PNG masks of known bytes go into a
 * temporary folder, loadVignetteMask installs the one that captureSettings selects, and
 * applyVignette multiplies a frame by it. The resource folder, the settings and the installed mask
 * are shared by the whole process, so the fixture sets them up and puts them back around each of
 * its tests. A test has to write the file and set the switches first, then load, then darken. The
 * last test looks at the shipped masks instead.
 */
#include "engine/vignette.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <random>

#include "settings/capture_settings.h"
#include "engine/engine.h"
#include "engine/reference/vignette_reference.h"
#include "engine/thread_pool.h"
#include "platform/base/bundle.h"
#include "support/png_writer.h"
#include "support/serial_execution.h"

namespace {

// Three floats per pixel. The fixed seed makes a failing frame come out the same on the next run,
// and a width of 0 gives an empty vector.
std::vector<float> randomFrame(int width, int height, unsigned seed) {
    std::vector<float> frame(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    for (float& f : frame) f = value(random);
    return frame;
}

// Compares bit patterns, not values, so 0.0f and -0.0f count as different. An empty vector may
// have a null data(), which memcmp must not be given, hence the test before it.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

// Darkens with the mask that loadVignetteMask installed, as the driver does.
void applyLoadedMask(std::vector<float>& frame, int width, int height, float strength,
                     const AbortFlag& abort = AbortFlag{0}) {
    // The local keeps hold of the mask for the length of the call. With no mask loaded, get()
    // hands on a null pointer, and the tests of absent masks rely on the frame then staying as it
    // was.
    const auto mask = vignetteMask();
    applyVignette(frame.data(), {mask.get(), width, height, strength, abort});
}

// Masks are written into a folder of their own that the bundle is pointed at.
class Vignette : public testing::Test {
protected:
    // The process id keeps test programs that run side by side out of each other's folders. Tests
    // that set no switch rely on the default settings selecting the resource named "vignette".
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() / ("vignette_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        platform::setResourceFolder(folder_.string());
        captureSettings.resetToDefaults();
    }
    // The order matters: the files go first, then the load finds nothing, and the folder is
    // switched last. Switching before the load could bring in a mask from the default folder.
    void TearDown() override {
        captureSettings.resetToDefaults();
        std::filesystem::remove_all(folder_);
        loadVignetteMask();  // nothing there: leaves the record empty for the next test
        platform::setResourceFolder("");
    }

    // The rows are packed, width x height x channels bytes with no padding. A failed ASSERT_TRUE
    // leaves this helper but not the test that called it, which goes on with whatever file is
    // there.
    void writeMask(const char* name, int width, int height, int colorType, const std::vector<std::uint8_t>& rows) {
        pngwriter::PngFormat format;
        format.width = width;
        format.height = height;
        format.colorType = colorType;
        ASSERT_TRUE(pngwriter::writeFile(file(name), pngwriter::encodePng(format, rows)));
    }
    void writeGreyMask(const char* name, int width, int height, std::uint8_t value) {
        writeMask(name, width, height, PNG_COLOR_TYPE_GRAY,
                  std::vector<std::uint8_t>(static_cast<std::size_t>(width * height), value));
    }
    std::string file(const char* name) const { return (folder_ / (std::string(name) + ".png")).string(); }

    std::filesystem::path folder_;
};

// One mask byte, one strength and the factor they must give. For mask 0 at strength 0.25 that is
// (0 / 255 - 1) x 0.25 + 1 = 0.75.
struct FactorCase {
    std::uint8_t mask;
    float strength;
    float factor;  // what each channel is multiplied by
};

TEST_F(Vignette, MultipliesByTheMaskAtTheStrength) {
    // The factors 0, 0.5, 0.75 and 1 are exact in a float, so the products can be compared without
    // a tolerance. Mask 255 has to leave the frame alone whatever the strength, and strength 0
    // whatever the mask.
    const FactorCase cases[] = {
        {255, 1.0f, 1.0f}, {255, 0.37f, 1.0f}, {0, 1.0f, 0.0f},   {0, 0.5f, 0.5f},
        {0, 0.25f, 0.75f}, {0, 0.0f, 1.0f},    {90, 0.0f, 1.0f},
    };
    for (const FactorCase& c : cases) {
        writeGreyMask("vignette", 6, 4, c.mask);
        loadVignetteMask();
        auto frame = randomFrame(6, 4, 1);
        const auto before = frame;
        applyLoadedMask(frame, 6, 4, c.strength);
        for (std::size_t i = 0; i < frame.size(); ++i)
            ASSERT_EQ(frame[i], before[i] * c.factor) << "mask " << int(c.mask) << " strength " << c.strength;
    }
}

TEST_F(Vignette, FactorIsFormedInTheStatedOrder) {
    // ((m / 255) - 1) x strength + 1 differs in the last bit from other
    // orderings for some values; check every mask value at an odd strength.
    std::vector<std::uint8_t> rows(256);
    // The 16x16 mask holds each byte value once, so pixel m of the frame is darkened by mask value
    // m.
    for (int m = 0; m < 256; ++m) rows[static_cast<std::size_t>(m)] = static_cast<std::uint8_t>(m);
    writeMask("vignette", 16, 16, PNG_COLOR_TYPE_GRAY, rows);
    loadVignetteMask();
    std::vector<float> frame(256 * 3, 0.7f);
    const float strength = 0.61f;
    applyLoadedMask(frame, 16, 16, strength);
    for (int m = 0; m < 256; ++m) {
        // Storing each step in a volatile rounds it to float there and then. Otherwise the
        // compiler might fuse a multiplication with the following addition and shift the last bit
        // of the expected value.
        volatile float scaled = static_cast<float>(m) * (1.0f / 255.0f);
        volatile float less = scaled - 1.0f;
        volatile float times = less * strength;
        volatile float factor = times + 1.0f;
        volatile float expected = 0.7f * factor;
        // Looks at the middle channel of pixel m: for m = 10 that is element 31.
        ASSERT_EQ(frame[static_cast<std::size_t>(m) * 3 + 1], expected) << m;
    }
}

// These masks have 4, 3 or 2 bytes per pixel. Stepping through them one byte at a time, or
// averaging the channels, would meet a 255 in the first half or a 0 in the second and so fail one
// of the checks.
TEST_F(Vignette, OnlyTheFirstByteOfEachPixelCounts) {
    struct Case {
        int colorType;
        std::vector<std::uint8_t> pixel;  // first byte 0: full darkening at strength 1
    };
    const Case cases[] = {
        {PNG_COLOR_TYPE_RGBA, {0, 255, 255, 255}},
        {PNG_COLOR_TYPE_RGB, {0, 255, 255}},
        {PNG_COLOR_TYPE_GRAY_ALPHA, {0, 255}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> rows;
        for (int i = 0; i < 5 * 3; ++i) rows.insert(rows.end(), c.pixel.begin(), c.pixel.end());
        writeMask("vignette", 5, 3, c.colorType, rows);
        loadVignetteMask();
        ASSERT_TRUE(vignetteMask());
        auto frame = randomFrame(5, 3, 2);
        applyLoadedMask(frame, 5, 3, 1.0f);
        for (float f : frame) ASSERT_EQ(f, 0.0f) << "colour type " << c.colorType;

        // And the other way round: 255 first, 0 in every other byte.
        for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = i % c.pixel.size() == 0 ? 255 : 0;
        writeMask("vignette", 5, 3, c.colorType, rows);
        loadVignetteMask();
        frame = randomFrame(5, 3, 3);
        const auto before = frame;
        applyLoadedMask(frame, 5, 3, 1.0f);
        EXPECT_TRUE(sameBits(frame, before)) << "colour type " << c.colorType;
    }
}

TEST_F(Vignette, MaskOfAnotherSizeLeavesTheFrameAlone) {
    writeGreyMask("vignette", 8, 6, 0);
    loadVignetteMask();
    ASSERT_TRUE(vignetteMask());
    // The sizes include 6x8, which has the same 48 pixels as the 8x6 mask, so comparing pixel
    // counts would not be enough: width and height must both match. The others are twice the size,
    // one row short, one column short, and empty.
    const int sizes[][2] = {{16, 12}, {6, 8}, {8, 5}, {7, 6}, {0, 6}};
    for (const auto& size : sizes) {
        auto frame = randomFrame(size[0], size[1], 4);
        const auto before = frame;
        applyLoadedMask(frame, size[0], size[1], 1.0f);
        EXPECT_TRUE(sameBits(frame, before)) << size[0] << "x" << size[1];
    }
}

TEST_F(Vignette, BadOrMissingResourceLeavesTheMaskAbsent) {
    const auto good = pngwriter::encodeGrey(8, 6, std::vector<std::uint8_t>(48, 0));
    auto lyingHeader = good;
    // Offset 16 comes after the 8-byte signature and the chunk's 4-byte length and 4-byte type. It
    // is the top byte of the big-endian width, which goes from 8 to 0x7f000008.
    lyingHeader[16] = 0x7f;  // width in the hundreds of millions (and a CRC that no longer fits)
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;  // empty: no file at all
    };
    // The 40 bytes of the truncated file still hold the signature and the complete header chunk,
    // 33 bytes together, so that failure comes after a header that reads well.
    const Case cases[] = {
        {"missing", {}},
        {"not a PNG", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}},
        {"truncated", std::vector<std::uint8_t>(good.begin(), good.begin() + 40)},
        {"lying header", lyingHeader},
    };
    for (const Case& c : cases) {
        // Each case starts with a good mask installed. Without it, an absent mask at the end would
        // not show that the failed load had cleared anything.
        writeGreyMask("vignette", 8, 6, 0);
        loadVignetteMask();
        ASSERT_TRUE(vignetteMask());
        std::filesystem::remove(file("vignette"));
        if (!c.bytes.empty()) {
            ASSERT_TRUE(pngwriter::writeFile(file("vignette"), c.bytes));
        }

        loadVignetteMask();  // the old mask goes, and nothing replaces it
        EXPECT_FALSE(vignetteMask()) << c.name;
        // The frame has the size of the old mask, whose zeros would blacken it if it were still in
        // use.
        auto frame = randomFrame(8, 6, 5);
        const auto before = frame;
        applyLoadedMask(frame, 8, 6, 1.0f);
        EXPECT_TRUE(sameBits(frame, before)) << c.name;
    }
}

TEST_F(Vignette, ResourceFollowsTheFrameSize) {
    // Size and grey value differ from file to file, so the loaded mask tells which resource was
    // chosen.
    writeGreyMask("vignette", 4, 3, 10);
    writeGreyMask("vignette_hd", 8, 6, 20);
    writeGreyMask("vignette_fullhd", 12, 9, 30);
    struct Case {
        std::uint8_t isHD, isFullHD;
        int width, height;
        std::uint8_t value;
    };
    // 1920x1080 sets both switches; isFullHD decides even without isHD.
    const Case cases[] = {{0, 0, 4, 3, 10}, {1, 1, 12, 9, 30}, {1, 0, 8, 6, 20}, {0, 1, 12, 9, 30}, {0, 0, 4, 3, 10}};
    for (const Case& c : cases) {
        captureSettings.isHD = c.isHD;
        captureSettings.isFullHD = c.isFullHD;
        loadVignetteMask();
        const auto mask = vignetteMask();
        ASSERT_TRUE(mask);
        EXPECT_EQ(mask->width, c.width);
        EXPECT_EQ(mask->height, c.height);
        EXPECT_EQ(mask->bytes[0], c.value);

        // Only frames of the loaded size are darkened.
        for (int size : {0, 1, 2}) {
            // Runs through 4x3, 8x6 and 12x9, the sizes of the three masks. With the 8x6 mask of
            // value 20, that frame drops from 1.0 to 20 / 255, about 0.078, and the other two stay
            // at 1.0.
            const int w = 4 * (size + 1), h = 3 * (size + 1);
            std::vector<float> frame(static_cast<std::size_t>(w * h * 3), 1.0f);
            applyLoadedMask(frame, w, h, 1.0f);
            EXPECT_NEAR(frame[0], w == c.width ? c.value / 255.0 : 1.0, 1e-6) << w << "x" << h;
        }
    }
}

TEST_F(Vignette, AbortStopsAfterThePixelInHand) {
    const int width = 640, height = 480;
    writeGreyMask("vignette", width, height, 0);
    loadVignetteMask();
    // Both ways of running must end alike. The flag is already raised when the call starts, yet
    // the first pixel is finished, while no other chunk may finish a pixel of its own.
    for (bool serial : {true, false}) {
        // The optional limits serial execution to the first pass: it is destroyed at the end of
        // the loop body, before the threaded pass begins.
        std::optional<SerialExecutionScope> scope;
        if (serial) scope.emplace();
        std::vector<float> frame(static_cast<std::size_t>(width * height * 3), 0.5f);
        applyLoadedMask(frame, width, height, 1.0f, AbortFlag{1});
        for (std::size_t c = 0; c < 3; ++c) EXPECT_EQ(frame[c], 0.0f) << "the first pixel is done";
        std::size_t untouched = 0;
        // Of the 640 x 480 x 3 = 921600 values, exactly 921597 must still be 0.5.
        for (std::size_t i = 3; i < frame.size(); ++i) untouched += frame[i] == 0.5f;
        EXPECT_EQ(untouched, frame.size() - 3) << (serial ? "plain loop" : "every chunk stops");
    }
}

TEST_F(Vignette, ParallelResultIsBitIdenticalToThePlainLoop) {
    const int width = 1280, height = 720;
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(width * height));
    std::mt19937 random(6);
    for (auto& b : rows) b = static_cast<std::uint8_t>(random());
    writeMask("vignette_hd", width, height, PNG_COLOR_TYPE_GRAY, rows);
    captureSettings.isHD = 1;
    loadVignetteMask();
    ASSERT_TRUE(vignetteMask());
    const auto source = randomFrame(width, height, 7);
    auto plain = source, parallel = source, serial = source;
    reference::applyVignette(plain.data(), *vignetteMask(), width, height, 0.83f);
    {
        // The scope has to close before the parallel run below, or both runs would take the plain
        // loop and the comparison would prove nothing about threads.
        SerialExecutionScope scope;
        applyLoadedMask(serial, width, height, 0.83f);
    }
    applyLoadedMask(parallel, width, height, 0.83f);
    // Guards the two checks after it: three frames that nobody had darkened would also be
    // identical.
    EXPECT_FALSE(sameBits(plain, source));
    EXPECT_TRUE(sameBits(plain, serial));
    EXPECT_TRUE(sameBits(plain, parallel));
}

// The masks that ship with the application: one per frame size, 8-bit grey,
// bright in the middle and darker towards the border, darkest at the corners.
TEST(ShippedVignetteMasks, FitTheirFrameSizesAndDarkenTowardsTheBorder) {
    platform::setResourceFolder("");
    struct Case {
        std::uint8_t isHD, isFullHD;
        int width, height;
    };
    for (const Case& c : {Case{0, 0, 640, 480}, Case{1, 0, 1280, 720}, Case{1, 1, 1920, 1080}}) {
        captureSettings.isHD = c.isHD;
        captureSettings.isFullHD = c.isFullHD;
        loadVignetteMask();
        const auto mask = vignetteMask();
        ASSERT_TRUE(mask) << c.width;
        ASSERT_EQ(mask->width, c.width);
        ASSERT_EQ(mask->height, c.height);
        ASSERT_EQ(mask->bytesPerPixel, 1u);
        // Indexing by y * width + x holds because one byte per pixel was asserted just above. The
        // int result lets differences be taken and printed as numbers.
        auto at = [&](int x, int y) { return int(mask->bytes[static_cast<std::size_t>(y) * c.width + x]); };
        EXPECT_EQ(at(c.width / 2, c.height / 2), 255);
        for (int corner : {at(0, 0), at(c.width - 1, 0), at(0, c.height - 1), at(c.width - 1, c.height - 1)}) {
            // At strength 1 this range leaves a corner between about 35 and 45 percent of its
            // brightness.
            EXPECT_GE(corner, 90);
            EXPECT_LE(corner, 115);
        }
        for (int x = c.width / 2; x + 1 < c.width; ++x) ASSERT_GE(at(x, c.height / 2), at(x + 1, c.height / 2));
        for (int y = c.height / 2; y + 1 < c.height; ++y) ASSERT_GE(at(c.width / 2, y), at(c.width / 2, y + 1));
        for (int d = 0; d + 1 < c.height / 2; ++d) {  // along the diagonal, never brighter outwards, and no steps
            // Walks from the centre to the top left corner. Multiplying before dividing keeps the
            // slope: at 640x480, d = 3 moves 3 * 640 / 480 = 4 columns, whereas 640 / 480 on its
            // own would be cut to 1.
            const int inner = at(c.width / 2 - d * c.width / c.height, c.height / 2 - d);
            const int outer = at(c.width / 2 - (d + 1) * c.width / c.height, c.height / 2 - d - 1);
            ASSERT_GE(inner, outer);
            ASSERT_LE(inner - outer, 3);
        }
    }
    captureSettings.resetToDefaults();
    loadVignetteMask();
}

}  // namespace
