/*
 * Checks the arithmetic that places the blur band's two lines and the thirds grid over the camera
 * picture. Band tests write a resolution into the fixture's own settings with use(); bandLineBasis
 * then picks depth, scale and offset from those settings, and bandLines turns that basis and a
 * view height into a top and a bottom line. Grid tests need no settings: gridLines gets the view
 * size and the video size as arguments. Expected values are worked out by hand, so a change of
 * rounding shows up here.
 */
#include "app/screens/overlay_geometry.h"

#include <gtest/gtest.h>

#include "settings/capture_settings.h"

namespace {

struct Resolution {
    const char* name;
    int width, height;
    // fullHD sets both flags, so isHD alone does not tell 1280x720 from 1920x1080; a choice by
    // resolution has to test isFullHD first.
    bool isHD, isFullHD;
};
constexpr Resolution sd{"640x480", 640, 480, false, false};
constexpr Resolution hd{"1280x720", 1280, 720, true, false};
constexpr Resolution fullHD{"1920x1080", 1920, 1080, true, true};

class OverlayGeometry : public ::testing::Test {
protected:
    void SetUp() override { settings.resetToDefaults(); }
    void use(const Resolution& r) {
        settings.Width = r.width;
        settings.Height = r.height;
        settings.isHD = r.isHD;
        settings.isFullHD = r.isFullHD;
    }
    CaptureSettings settings;
};

TEST_F(OverlayGeometry, OffsetsByDeviceAndShape) {
    EXPECT_EQ(bandLineOffset(DeviceClass::Pad, false), 39);
    EXPECT_EQ(bandLineOffset(DeviceClass::Pad, true), 125);
    EXPECT_EQ(bandLineOffset(DeviceClass::FourInchPhone, false), 0);
    EXPECT_EQ(bandLineOffset(DeviceClass::FourInchPhone, true), 15);
    EXPECT_EQ(bandLineOffset(DeviceClass::OtherPhone, false), 0);
    EXPECT_EQ(bandLineOffset(DeviceClass::OtherPhone, true), 40);
}

TEST_F(OverlayGeometry, EachResolutionUsesItsOwnDepthScaleAndOffset) {
    settings.BlurDistFullHD = 300;
    settings.BlurDistHD = 200;
    settings.BlurDist = 100;
    struct Case {
        Resolution resolution;
        float depth, scale;
        int padOffset;
    };
    // The scale arguments 1, 2, 3 stand in the order full HD, HD, SD, which is why SD expects 3.
    // Full HD shares the offset 125 with HD because the offset depends on isHD only.
    for (const Case& c : {Case{sd, 100, 3, 39}, Case{hd, 200, 2, 125}, Case{fullHD, 300, 1, 125}}) {
        use(c.resolution);
        const BandLineBasis basis = bandLineBasis(settings, DeviceClass::Pad, 1, 2, 3);
        EXPECT_EQ(basis.depth, c.depth) << c.resolution.name;
        EXPECT_EQ(basis.scale, c.scale) << c.resolution.name;
        EXPECT_EQ(basis.offset, c.padOffset) << c.resolution.name;
    }
}

TEST_F(OverlayGeometry, BandLinesOnTheSmallPhone) {
    const DeviceLook& phone = deviceLook(DeviceClass::OtherPhone);
    use(hd);
    settings.BlurDistHD = 240;
    // The offset 40 plus a band depth of 79.875 points gives 119.875; the bottom line is 320 -
    // 119.875 = 200.125.
    BandLines lines = bandLines(320, bandLineBasis(settings, DeviceClass::OtherPhone, phone.previewScaleFullHD,
                                                   phone.previewScaleHD, phone.previewScaleSD));
    EXPECT_FLOAT_EQ(lines.top, 119.875f);
    EXPECT_FLOAT_EQ(lines.bottom, 200.125f);

    // At 640x480 this phone's offset is 0, so the whole 106.5 is the scaled depth: 160 * 426 /
    // 640.
    use(sd);
    settings.BlurDist = 160;
    lines = bandLines(320, bandLineBasis(settings, DeviceClass::OtherPhone, phone.previewScaleFullHD,
                                         phone.previewScaleHD, phone.previewScaleSD));
    EXPECT_FLOAT_EQ(lines.top, 106.5f);
    EXPECT_FLOAT_EQ(lines.bottom, 320 - 106.5f);
}

TEST_F(OverlayGeometry, BandLinesOnThePadStandOnThePicture) {
    const DeviceLook& pad = deviceLook(DeviceClass::Pad);
    struct Case {
        Resolution resolution;
        float top;
    };
    // Defaults: 160, 240 and 360 rows, a third of each frame's height.
    for (const Case& c : {Case{sd, 39 + 160 / (640.0f / 919.0f)}, Case{hd, 125 + 240 / (1280.0f / 919.0f)},
                          Case{fullHD, 125 + 360 / (1920.0f / 919.0f)}}) {
        use(c.resolution);
        // SD gives 39 + 229.75 = 268.75. HD and full HD both give 125 + 172.3125 = 297.3125, since
        // depth and scale grow together.
        const BandLines lines = bandLines(
            768, bandLineBasis(settings, DeviceClass::Pad, pad.previewScaleFullHD, pad.previewScaleHD, pad.previewScaleSD));
        EXPECT_FLOAT_EQ(lines.top, c.top) << c.resolution.name;
        EXPECT_FLOAT_EQ(768 - lines.bottom, c.top) << c.resolution.name << ": mirrored about the middle";
    }
}

TEST(GridGeometry, ThirdsOfTheFittedPicture) {
    struct Case {
        int videoWidth, videoHeight;
        int width, height, left, right, top, bottom, upperRow, lowerRow, leftColumn, rightColumn;
    };
    // 1280x720 in 480x320 is limited by width: 270 high, 25 free above, thirds of 90. 640x480 is
    // limited by height: 426.67 is cut to 426, leaving 27 at the left. Its third of 320 is cut to
    // 106 and measured from both edges, hence rows 106 and 214, not 213.
    const Case cases[] = {
        {1280, 720, 480, 270, 0, 480, 25, 295, 115, 205, 160, 320},
        {640, 480, 426, 320, 27, 453, 0, 320, 106, 214, 169, 311},
        {1920, 1080, 480, 270, 0, 480, 25, 295, 115, 205, 160, 320},
    };
    for (const Case& c : cases) {
        const GridLines g = gridLines(480, 320, c.videoWidth, c.videoHeight);
        EXPECT_EQ(g.width, c.width) << c.videoWidth;
        EXPECT_EQ(g.height, c.height) << c.videoWidth;
        EXPECT_EQ(g.left, c.left) << c.videoWidth;
        EXPECT_EQ(g.right, c.right) << c.videoWidth;
        EXPECT_EQ(g.top, c.top) << c.videoWidth;
        EXPECT_EQ(g.bottom, c.bottom) << c.videoWidth;
        EXPECT_EQ(g.upperRow, c.upperRow) << c.videoWidth;
        EXPECT_EQ(g.lowerRow, c.lowerRow) << c.videoWidth;
        EXPECT_EQ(g.leftColumn, c.leftColumn) << c.videoWidth;
        EXPECT_EQ(g.rightColumn, c.rightColumn) << c.videoWidth;
        EXPECT_FALSE(g.empty());
    }
}

// Each of the four sizes is zero in turn; the result must report itself empty instead of dividing
// by a zero side.
TEST(GridGeometry, NoAreaNoGrid) {
    EXPECT_TRUE(gridLines(0, 320, 640, 480).empty());
    EXPECT_TRUE(gridLines(480, 0, 640, 480).empty());
    EXPECT_TRUE(gridLines(480, 320, 640, 0).empty());
    EXPECT_TRUE(gridLines(480, 320, 0, 480).empty());
}

}  // namespace
