/*
 * Checks the two steps that turn a decoded FFmpeg frame into a camera picture: choosing the part
 * of the source with the target's shape, and converting it to opaque BGRA at the target's size.
 * The crop cases compare exact rectangles, while the conversion cases build an AVFrame by hand,
 * pass it with an ImageBuffer to a FrameConverter and look at the result.
 */
#include "platform/capture/ffmpeg_frame_converter.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
}

namespace {

using platform::CropRect;

struct CropCase {
    int sw, sh, tw, th;
    CropRect expected;
};

void PrintTo(const CropCase& c, std::ostream* os) { *os << c.sw << "x" << c.sh << " to " << c.tw << "x" << c.th; }

class CropToAspect : public testing::TestWithParam<CropCase> {};

TEST_P(CropToAspect, KeepsTheMiddleInTheTargetsShape) {
    const CropCase& c = GetParam();
    EXPECT_EQ(platform::cropToAspect(c.sw, c.sh, c.tw, c.th), c.expected);
}

// Sizes are cut down to whole pixels and offsets down to a multiple of four. For 320x240 to 16:9
// the height is 320 * 9 / 16 = 180, and the margin (240 - 180) / 2 = 30 becomes 28.
INSTANTIATE_TEST_SUITE_P(Shapes, CropToAspect,
                         testing::Values(CropCase{640, 480, 640, 480, {0, 0, 640, 480}},
                                         CropCase{320, 240, 1920, 1080, {0, 28, 320, 180}},      // 4:3 to 16:9
                                         CropCase{1920, 1080, 640, 480, {240, 0, 1440, 1080}},   // 16:9 to 4:3
                                         CropCase{1000, 1000, 1280, 720, {0, 216, 1000, 562}},
                                         CropCase{7, 1000, 1280, 720, {0, 496, 7, 3}},
                                         CropCase{3000, 2, 640, 480, {1496, 0, 2, 2}}));

// A picture with an alpha channel still gives an opaque camera picture, and
// its colour survives the conversion.
TEST(FrameConverter, MakesOpaqueBGRAOfTheTargetSize) {
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_RGBA;
    frame->width = 64;
    frame->height = 48;
    ASSERT_GE(av_frame_get_buffer(frame, 0), 0);
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            uint8_t* p = frame->data[0] + y * frame->linesize[0] + x * 4;
            p[0] = 200, p[1] = 100, p[2] = 20, p[3] = 60;  // R, G, B, A
        }
    }
    // The source is 4:3 and the target 16:9, so this conversion has to crop and scale as well as
    // reorder the channels.
    platform::ImageBuffer target(128, 72, platform::paddedBytesPerRow(128));
    platform::FrameConverter converter;
    ASSERT_TRUE(converter.convert(frame, target));
    for (int y = 0; y < 72; y += 7) {
        for (int x = 0; x < 128; x += 9) {
            const uint8_t* p = target.row(y) + x * 4;
            // Scaling and colour conversion may round, hence the tolerance of 3; alpha must be
            // exact.
            ASSERT_NEAR(p[2], 200, 3);
            ASSERT_NEAR(p[1], 100, 3);
            ASSERT_NEAR(p[0], 20, 3);
            ASSERT_EQ(p[3], 255);
        }
    }
    av_frame_free(&frame);
}

TEST(FrameConverter, RefusesAPictureWithoutAFormat) {
    AVFrame* frame = av_frame_alloc();
    frame->width = 16;
    frame->height = 16;
    frame->format = AV_PIX_FMT_NONE;
    platform::ImageBuffer target(16, 16, platform::paddedBytesPerRow(16));
    platform::FrameConverter converter;
    EXPECT_FALSE(converter.convert(frame, target));
    av_frame_free(&frame);
}

}  // namespace
