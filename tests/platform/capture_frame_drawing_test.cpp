/*
 * Checks the pixel work done on camera pictures: drawing a padded BGRA picture into a tightly
 * packed RGBA buffer, and turning a picture for an orientation. The tests share a generated
 * picture whose colour bytes encode the coordinates, so a misplaced pixel shows up as a wrong
 * value. The drawing tests recompute the expected source pixel for each destination pixel. Other
 * cases cover empty input and the lock that guards an ImageBuffer's address.
 */
#include "platform/capture/frame_drawing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/capture/capture_types.h"
#include "platform/capture/frame_rotation.h"

namespace {

using platform::ImageBuffer;

// A camera picture whose every pixel is told apart by its B, G, R bytes, with
// the row padding filled with a value that no pixel has.
std::unique_ptr<ImageBuffer> picture(int w, int h) {
    // B depends only on the column and G only on the row, so a test can read a pixel's origin back
    // from them. The factors 7 and 5 are odd, so each byte takes 256 different values before it
    // repeats.
    auto image = std::make_unique<ImageBuffer>(w, h, platform::paddedBytesPerRow(w));
    for (int y = 0; y < h; ++y) {
        uint8_t* row = image->row(y);
        std::memset(row + w * 4, 0xEE, static_cast<std::size_t>(image->bytesPerRow() - w * 4));
        for (int x = 0; x < w; ++x) {
            row[x * 4 + 0] = static_cast<uint8_t>(x * 7 + 1);   // B
            row[x * 4 + 1] = static_cast<uint8_t>(y * 5 + 2);   // G
            row[x * 4 + 2] = static_cast<uint8_t>(x + y * 3);   // R
            row[x * 4 + 3] = 255;
        }
    }
    return image;
}

struct DrawCase {
    int srcW, srcH, destW, destH;
    bool mirror;
};

void PrintTo(const DrawCase& c, std::ostream* os) {
    *os << c.srcW << "x" << c.srcH << " into " << c.destW << "x" << c.destH << (c.mirror ? " mirrored" : "");
}

class DrawCameraImage : public testing::TestWithParam<DrawCase> {};

// Prefilled into the destination, so that a pixel the drawing skipped can be told from one it
// wrote.
constexpr uint8_t untouched = 0xAB;
// Bytes kept on either side of the destination to catch writes outside it.
constexpr std::size_t guard = 64;

TEST_P(DrawCameraImage, PutsEachPixelWhereABottomLeftOriginDrawingDoesAndNothingElsewhere) {
    const DrawCase c = GetParam();
    auto image = picture(c.srcW, c.srcH);
    const std::size_t destBytes = static_cast<std::size_t>(c.destW) * c.destH * 4;
    std::vector<uint8_t> memory(destBytes + 2 * guard, untouched);
    uint8_t* dest = memory.data() + guard;

    // The destination has no row padding: its stride is destW * 4, unlike the picture's
    // bytesPerRow.
    platform::drawCameraImage(*image, dest, c.destW, c.destH, c.mirror);

    // Drawing must give back any lock it took, or the picture would stay locked for its next user.
    EXPECT_FALSE(image->isLocked());
    for (std::size_t i = 0; i < guard; ++i) {
        ASSERT_EQ(memory[i], untouched) << "wrote before the buffer";
        ASSERT_EQ(memory[guard + destBytes + i], untouched) << "wrote past the buffer";
    }
    image->lockBaseAddress();
    const uint8_t* src = image->baseAddress();
    for (int m = 0; m < c.destH; ++m) {
        for (int x = 0; x < c.destW; ++x) {
            const uint8_t* out = dest + (static_cast<std::size_t>(m) * c.destW + x) * 4;
            // The picture sits on the bottom edge of the destination. An 8x4 picture in a 19x9
            // buffer gives r = m - 5, so rows 0 to 4 stay untouched and row 5 holds picture row 0.
            // A 40x30 picture in 16x12 gives r = m + 18, so only its last twelve rows appear.
            const int r = m - (c.destH - c.srcH);
            // Mirroring flips about the destination's width, not the picture's. With 8 columns in
            // 19, sx = 18 - x, so the picture fills columns 11 to 18; with 21 columns in 9,
            // columns 8 down to 0 are shown.
            const int sx = c.mirror ? c.destW - 1 - x : x;
            if (r < 0 || r >= c.srcH || sx < 0 || sx >= c.srcW) {
                for (int k = 0; k < 4; ++k) ASSERT_EQ(out[k], untouched) << "x " << x << " row " << m;
                continue;
            }
            const uint8_t* in = src + static_cast<std::size_t>(r) * image->bytesPerRow() + sx * 4;
            // Red and blue change places between the BGRA picture and the RGBA destination.
            ASSERT_EQ(out[0], in[2]) << "R at x " << x << " row " << m;
            ASSERT_EQ(out[1], in[1]) << "G at x " << x << " row " << m;
            ASSERT_EQ(out[2], in[0]) << "B at x " << x << " row " << m;
            ASSERT_EQ(out[3], 255) << "A at x " << x << " row " << m;
        }
    }
    image->unlockBaseAddress();
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, DrawCameraImage,
    testing::Values(DrawCase{1, 1, 1, 1, false}, DrawCase{3, 2, 3, 2, true}, DrawCase{5, 3, 5, 3, false},
                    DrawCase{17, 4, 17, 4, true}, DrawCase{640, 8, 640, 8, false}, DrawCase{640, 8, 640, 8, true},
                    // a picture larger than the buffer, both ways and each way
                    DrawCase{40, 30, 16, 12, false}, DrawCase{40, 30, 16, 12, true}, DrawCase{21, 5, 9, 5, true},
                    DrawCase{9, 12, 9, 5, false},
                    // a smaller one leaves the rest as it was
                    DrawCase{8, 4, 19, 9, false}, DrawCase{8, 4, 19, 9, true}));

// States the mirror rule with fixed positions, apart from the formula above. In a picture 6 wide,
// column 5 of row 0 has B = 5 * 7 + 1 = 36 and R = 5, so the destination must start with 5 and
// hold 36 in its third byte.
TEST(DrawCameraImageMirror, LeftmostColumnHoldsTheRightmostColumnOfThePicture) {
    auto image = picture(6, 2);
    std::vector<uint8_t> dest(6 * 2 * 4);
    platform::drawCameraImage(*image, dest.data(), 6, 2, true);
    image->lockBaseAddress();
    const uint8_t* rightmost = image->baseAddress() + 5 * 4;
    EXPECT_EQ(dest[0], rightmost[2]);
    EXPECT_EQ(dest[2], rightmost[0]);
    image->unlockBaseAddress();
}

TEST(DrawCameraImageInput, NothingHappensForEmptyOrMissingBuffers) {
    std::vector<uint8_t> dest(16, untouched);
    // Three ways of having nothing to draw: no source, no destination width, no destination. Each
    // call must return without touching memory.
    platform::drawCameraImage(nullptr, 2, 2, 8, dest.data(), 2, 2, false);
    auto image = picture(2, 2);
    platform::drawCameraImage(*image, dest.data(), 0, 2, false);
    platform::drawCameraImage(*image, nullptr, 2, 2, false);
    for (uint8_t b : dest) EXPECT_EQ(b, untouched);
}

TEST(ImageBufferLock, BaseAddressIsThereOnlyWhileLocked) {
    ImageBuffer image(4, 2, platform::paddedBytesPerRow(4));
    EXPECT_EQ(image.baseAddress(), nullptr);
    image.lockBaseAddress();
    // Locks are counted: after two locks and one unlock the address must still be there.
    image.lockBaseAddress();
    image.unlockBaseAddress();
    EXPECT_NE(image.baseAddress(), nullptr);
    image.unlockBaseAddress();
    EXPECT_EQ(image.baseAddress(), nullptr);
    // A row of 4 pixels needs 16 bytes, but the stride must be larger and a multiple of 64, so
    // code that assumes width * 4 goes wrong even on small pictures.
    EXPECT_GT(image.bytesPerRow(), 4 * 4);
    EXPECT_EQ(image.bytesPerRow() % 64, 0);
}

struct TurnCase {
    int orientation;
    int width, height;
    // Where picture pixel (0, 0) and (2, 0) of a 3 x 2 picture end up.
    int originX, originY, cornerX, cornerY;
};

void PrintTo(const TurnCase& c, std::ostream* os) { *os << "orientation " << c.orientation; }

class RotateImage : public testing::TestWithParam<TurnCase> {};

TEST_P(RotateImage, TurnsThePictureForTheOrientation) {
    const TurnCase c = GetParam();
    auto image = picture(3, 2);
    int w = 0, h = 0;
    // The size must be worked out first, because the quarter turns swap width and height and the
    // caller allocates the target.
    platform::orientedSize(3, 2, c.orientation, w, h);
    ASSERT_EQ(w, c.width);
    ASSERT_EQ(h, c.height);
    ImageBuffer turned(w, h, platform::paddedBytesPerRow(w));
    platform::rotateImage(*image, turned, c.orientation);
    const auto blue = [&](int x, int y) { return turned.row(y)[x * 4]; };
    const auto green = [&](int x, int y) { return turned.row(y)[x * 4 + 1]; };
    // B encodes the picture's x, G its y.
    EXPECT_EQ(blue(c.originX, c.originY), 1);
    EXPECT_EQ(green(c.originX, c.originY), 2);
    // Picture pixel (2, 0) has B = 2 * 7 + 1 = 15 and G = 2. Two points along the top edge are
    // enough to tell the four turns apart.
    EXPECT_EQ(blue(c.cornerX, c.cornerY), 2 * 7 + 1);
    EXPECT_EQ(green(c.cornerX, c.cornerY), 2);
    EXPECT_FALSE(image->isLocked());
}

// Portrait is a quarter turn clockwise: (x, y) goes to (1 - y, x), so (2, 0) lands on (1, 2).
// Upside down turns the other way, to (y, 2 - x), and landscape left is a half turn, to (2 - x, 1
// - y).
INSTANTIATE_TEST_SUITE_P(Orientations, RotateImage,
                         testing::Values(TurnCase{platform::VideoOrientationLandscapeRight, 3, 2, 0, 0, 2, 0},
                                         TurnCase{platform::VideoOrientationLandscapeLeft, 3, 2, 2, 1, 0, 1},
                                         TurnCase{platform::VideoOrientationPortrait, 2, 3, 1, 0, 1, 2},
                                         TurnCase{platform::VideoOrientationPortraitUpsideDown, 2, 3, 0, 2, 0, 0}));

}  // namespace
