// The main screen's plain decisions: the layout rule, the label texts, the
// controls' state and the band slider's value.
#include <gtest/gtest.h>

#include "app/screens/main_screen_layout.h"
#include "app/screens/main_screen_state.h"
#include "app/screens/main_screen_texts.h"
#include "settings/capture_settings.h"

namespace {

// With a 60-point bar at 640 the picture starts at 60 and loses as much width, 568 - 60 = 508. The
// grid moves by half the bar, 30, and keeps its width, so it reaches past the right edge of the
// bounds.
TEST(LayoutRule, OnlyTheFourInchPhoneAt640x480MovesThePicture) {
    const QRectF bounds(0, 0, 568, 320);
    PreviewLayout layout = previewLayout(bounds, 60, true, 640);
    EXPECT_EQ(layout.previewLayerFrame, QRectF(60, 0, 508, 320));
    EXPECT_EQ(layout.gridFrame, QRectF(30, 0, 568, 320));

    // At the larger sizes both frames are simply the bounds, even on the 4-inch phone.
    for (const int width : {1280, 1920}) {
        layout = previewLayout(bounds, 60, true, width);
        EXPECT_EQ(layout.previewLayerFrame, bounds) << width;
        EXPECT_EQ(layout.gridFrame, bounds) << width;
    }
    layout = previewLayout(QRectF(0, 0, 426, 320), 60, false, 640);
    EXPECT_EQ(layout.previewLayerFrame, QRectF(0, 0, 426, 320)) << "other devices";
    EXPECT_EQ(layout.gridFrame, QRectF(0, 0, 426, 320));

    layout = previewLayout(QRectF(0, 10, 514, 300), 0, true, 640);
    EXPECT_EQ(layout.previewLayerFrame, QRectF(0, 10, 514, 300)) << "without a slider bar";
    EXPECT_EQ(layout.gridFrame, QRectF(0, 10, 514, 300));
    // A bar of 55 gives 514 - 55 = 459 for the picture and 27.5 for the grid, so the half must not
    // be cut to a whole number. The top at 10 and the height of 300 are left alone.
    layout = previewLayout(QRectF(0, 10, 514, 300), 55, true, 640);
    EXPECT_EQ(layout.previewLayerFrame, QRectF(55, 10, 459, 300));
    EXPECT_EQ(layout.gridFrame, QRectF(27.5, 10, 514, 300));
}

TEST(LabelTexts, AsTheLabelsShowThem) {
    EXPECT_EQ(nextFrameText(0.0f), "Next frame in 0.00 sec.");
    EXPECT_EQ(nextFrameText(1.234f), "Next frame in 1.23 sec.");
    // Two decimals are rounded, not cut off, so 3599.999 reads 3600.00.
    EXPECT_EQ(nextFrameText(3599.999f), "Next frame in 3600.00 sec.");
    EXPECT_EQ(nextFrameText(-1.0f), "");
    // Any negative time gives an empty text, even one so small that it would round to zero.
    EXPECT_EQ(nextFrameText(-0.001f), "");
    EXPECT_EQ(frameTimeText(57), "processed in 57 ms");
    EXPECT_EQ(frameTimeText(0), "processed in 0 ms");
    // The largest 32-bit value has to be printed as unsigned. A signed format would show -1.
    EXPECT_EQ(frameTimeText(4294967295u), "processed in 4294967295 ms");
    EXPECT_EQ(movieLengthText(2.5f), "2.50 sec.");
    EXPECT_EQ(movieLengthText(0.0f), "0.00 sec.");
    EXPECT_EQ(movieLengthText(0.041666668f), "0.04 sec.");
}

// Options are enabled only while not recording, and the recording labels and the hidden blur lines
// follow the recording flag. The frame time needs both recording and preview. The third argument
// is the grid switch, which works independently of recording.
TEST(ScreenState, TheTwoStatesWithAndWithoutPreview) {
    struct Case {
        bool recording, preview;
        bool options, frameTime, previewShown, recordingLabels, linesHidden;
    };
    const Case cases[] = {
        {false, true, true, false, true, false, false},
        {true, true, false, true, true, true, true},
        {false, false, true, false, false, false, false},
        {true, false, false, false, false, true, true},
    };
    for (const Case& c : cases) {
        const MainScreenState s = mainScreenState(c.recording, c.preview, false);
        const auto what = ::testing::Message() << "recording " << c.recording << " preview " << c.preview;
        EXPECT_EQ(s.optionsEnabled, c.options) << what;
        EXPECT_EQ(s.frameTimeShown, c.frameTime) << what;
        EXPECT_EQ(s.previewShown, c.previewShown) << what;
        EXPECT_EQ(s.recordingLabelsShown, c.recordingLabels) << what;
        EXPECT_EQ(s.blurLinesHidden, c.linesHidden) << what;
        EXPECT_FALSE(s.gridShown) << what;
        EXPECT_EQ(s.gridAlpha, 0.0) << what;
    }
    for (const bool recording : {false, true}) {
        const MainScreenState s = mainScreenState(recording, true, true);
        EXPECT_TRUE(s.gridShown);
        EXPECT_EQ(s.gridAlpha, 1.0);
    }
}

// The slider value is the depth divided by half the height: 160 / 240, 240 / 360 and 360 / 540 are
// all two thirds. Half of 481 is taken as 240, so a depth of 240 gives exactly 1. A height of 1
// has a half of 0 and yields 0 instead of a division by zero.
TEST(BandSlider, TheSameValueAtTheDefaultsOfEverySize) {
    EXPECT_NEAR(bandSliderValue(160, 480), 0.6667f, 0.00005f);
    EXPECT_EQ(bandSliderValue(160, 480), bandSliderValue(240, 720));
    EXPECT_EQ(bandSliderValue(160, 480), bandSliderValue(360, 1080));
    EXPECT_EQ(bandSliderValue(240, 481), 1.0f) << "half the height in whole rows";
    EXPECT_EQ(bandSliderValue(100, 1), 0.0f) << "a frame without rows";
    EXPECT_EQ(bandSliderValue(100, 0), 0.0f);
    // The way back multiplies by half the height: 0.5 * 540 = 270.
    EXPECT_EQ(bandDepthForSliderValue(0.5f, 1080), 270.0f);
    EXPECT_EQ(bandDepthForSliderValue(1.0f, 480), 240.0f);
    EXPECT_EQ(bandDepthForSliderValue(0.0f, 720), 0.0f);
}

// Compares addresses, not values, to prove that the function returns the field itself. A caller
// can then write the depth through the reference, and equal defaults cannot hide a wrong choice.
TEST(BandSlider, TheSettingOfTheCurrentSize) {
    CaptureSettings settings;
    EXPECT_EQ(&bandDepthSetting(settings), &settings.BlurDist);
    settings.isHD = 1;
    EXPECT_EQ(&bandDepthSetting(settings), &settings.BlurDistHD);
    settings.isFullHD = 1;
    EXPECT_EQ(&bandDepthSetting(settings), &settings.BlurDistFullHD);
    settings.isHD = 0;
    EXPECT_EQ(&bandDepthSetting(settings), &settings.BlurDistFullHD) << "isFullHD first";
}

}  // namespace
