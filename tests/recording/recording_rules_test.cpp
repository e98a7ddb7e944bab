// The plain rules of recording and playback: bit rates, the band slider's
// slide, the play button, the player's turn on older systems.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "app/recording/band_slider_slide.h"
#include "app/recording/movie_playback.h"
#include "app/recording/writer_settings.h"

namespace fs = std::filesystem;

namespace {

// The expected rates are 3, 10 and 20 times 1048576. The rows with isFullHD set give 20 whether or
// not isHD is set, so testing isHD first would fail the 1920x1080 row.
TEST(WriterSettings, BitRateFollowsTheResolutionSwitchesFullHDFirst) {
    struct Case {
        const char* what;
        int width, height;
        bool isFullHD, isHD;
        double bitsPerSecond;
    };
    const Case cases[] = {
        {"640x480", 640, 480, false, false, 3145728.0},
        {"1280x720", 1280, 720, false, true, 10485760.0},
        // The front camera's 1280x720 sets isHD as the back camera's does.
        {"front 1280x720", 1280, 720, false, true, 10485760.0},
        {"1920x1080, which sets isHD too", 1920, 1080, true, true, 20971520.0},
        {"full HD switch alone", 1920, 1080, true, false, 20971520.0},
    };
    for (const Case& c : cases) {
        // These whole numbers are exact in a double, so plain equality is enough.
        EXPECT_EQ(averageBitRate(c.isFullHD, c.isHD), c.bitsPerSecond) << c.what;
        const platform::VideoOutputSettings settings = movieOutputSettings(c.width, c.height, c.isFullHD, c.isHD);
        EXPECT_EQ(settings.codec, platform::VideoCodecH264) << c.what;
        EXPECT_EQ(settings.width, c.width) << c.what;
        EXPECT_EQ(settings.height, c.height) << c.what;
        EXPECT_EQ(settings.averageBitRate, c.bitsPerSecond) << c.what;
    }
}

// The 4-inch phone's layout: a slider bar 60 points wide, the preview area
// 568 x 320.
SlideFrames fourInchLayout() {
    return {QRectF(0, 0, 60, 320), QRectF(10, 10, 40, 300), QRectF(60, 0, 508, 320), QRectF(30, 0, 568, 320)};
}

// Away moves the bar and the slider 110 points left, from 0 to -110 and from 10 to -100, on every
// device. Only in the first case does the preview also grow into the freed space, its left edge
// going from 60 to 0 and its width from 508 to 568, while the grid moves left by half the bar,
// from 30 to 0.
TEST(BandSliderSlide, TheCameraPictureWidensOnlyOnTheFourInchPhoneAt640) {
    struct Case {
        const char* what;
        bool isIPhone5;
        int width;
        QRectF preview, grid;
    };
    const Case cases[] = {
        {"4-inch phone at 640", true, 640, QRectF(0, 0, 568, 320), QRectF(0, 0, 568, 320)},
        {"4-inch phone at 1280", true, 1280, QRectF(60, 0, 508, 320), QRectF(30, 0, 568, 320)},
        {"another device at 640", false, 640, QRectF(60, 0, 508, 320), QRectF(30, 0, 568, 320)},
    };
    for (const Case& c : cases) {
        const SlideFrames away = slideFrames(fourInchLayout(), SlideDirection::Away, c.isIPhone5, c.width);
        EXPECT_EQ(away.sliderBar, QRectF(-110, 0, 60, 320)) << c.what;
        EXPECT_EQ(away.sliderBlur, QRectF(-100, 10, 40, 300)) << c.what;
        EXPECT_EQ(away.previewLayer, c.preview) << c.what;
        EXPECT_EQ(away.gridLines, c.grid) << c.what;
        // Feeds the result of the first slide back in. Device and width must be the same for both
        // directions, or the preview would be moved one way only.
        EXPECT_EQ(slideFrames(away, SlideDirection::Back, c.isIPhone5, c.width), fourInchLayout())
            << c.what << ": the way back is the exact reverse";
    }
}

// Each frame is optional, and one that is absent stays absent. The slider still moves without the
// bar, but preview and grid stay put even on the 4-inch phone at 640, since their shift is taken
// from the bar's width.
TEST(BandSliderSlide, MissingViewsAreLeftOut) {
    SlideFrames noBar = fourInchLayout();
    noBar.sliderBar.reset();
    const SlideFrames away = slideFrames(noBar, SlideDirection::Away, true, 640);
    EXPECT_FALSE(away.sliderBar.has_value());
    EXPECT_EQ(away.sliderBlur, QRectF(-100, 10, 40, 300));
    // Without a slider bar there is no place to widen into.
    EXPECT_EQ(away.previewLayer, QRectF(60, 0, 508, 320));
    EXPECT_EQ(away.gridLines, QRectF(30, 0, 568, 320));

    // With no frames at all the result is equally empty.
    const SlideFrames nothing;
    EXPECT_EQ(slideFrames(nothing, SlideDirection::Away, true, 640), nothing);
}

// Half of 61 is 30.5, which takes the grid from 30 to -0.5. Whole-number division would give 30
// and leave it at 0.
TEST(BandSliderSlide, HalfTheBarWidthIsTakenInFloats) {
    SlideFrames layout = fourInchLayout();
    layout.sliderBar = QRectF(0, 0, 61, 320);
    EXPECT_EQ(slideFrames(layout, SlideDirection::Away, true, 640).gridLines, QRectF(-0.5, 0, 568, 320));
}

// Counts this process's entries in Linux's /proc. The descriptor that the iteration itself opens
// is counted as well, but equally in each call, so two results can still be compared.
int openDescriptors() {
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
}

TEST(PlayButton, EnabledForAWritableMovieOfThisRunWhileNotRecording) {
    // The process id keeps test runs at the same time out of each other's folder. Leftovers under
    // the same name are removed next.
    const fs::path dir = fs::temp_directory_path() / ("play_button_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "a folder.mp4");
    const std::string movie = (dir / "output.mp4").string();
    // The temporary stream is closed at the end of this statement, so it is not among the
    // descriptors counted below.
    std::ofstream(movie) << "movie";
    struct Case {
        const char* what;
        std::string path;
        bool recording;
        // Seconds recorded so far in this run. 1/24 stands for a single frame at 24 frames per
        // second and is enough to enable the button, while 0 disables it although the file exists.
        float clock;
        bool enabled;
    };
    const Case cases[] = {
        {"a movie of this run", movie, false, 1.0f / 24.0f, true},
        {"no file", (dir / "gone.mp4").string(), false, 1.0f, false},
        {"a folder, which cannot be opened for writing", (dir / "a folder.mp4").string(), false, 1.0f, false},
        {"during a recording", movie, true, 2.0f, false},
        {"an earlier run's movie, or a recording without frames", movie, false, 0.0f, false},
    };
    for (const Case& c : cases) {
        // Taken anew for each case, so a descriptor left open is reported against the case that
        // caused it.
        const int before = openDescriptors();
        EXPECT_EQ(playButtonEnabled(c.path, c.recording, c.clock), c.enabled) << c.what;
        EXPECT_EQ(openDescriptors(), before) << c.what << ": the file is closed again";
    }
    fs::remove_all(dir);
}

// Below 8.0, orientation 4 turns the player by -90 degrees and the other values tried, 3 and 0, by
// 90. From 8.0 on the angle is 0 whatever the orientation, and 8.0 itself already belongs to that
// side.
TEST(PlayerRotation, OnlyBelowSystem8AndTheOtherWayInLandscapeLeft) {
    struct Case {
        float version;
        int orientation;
        double degrees;
    };
    const Case cases[] = {
        {7.1f, 4, -90.0}, {7.1f, 3, 90.0}, {7.0f, 0, 90.0}, {8.0f, 4, 0.0}, {8.0f, 3, 0.0}, {9.3f, 4, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(playerRotationDegrees(c.version, c.orientation), c.degrees) << c.version << " " << c.orientation;
    }
    // The first flag selects 768 x 1024 and the second 320 x 568. With neither set the frame is
    // 320 x 480.
    EXPECT_EQ(portraitScreenFrame(true, false), QRect(0, 0, 768, 1024));
    EXPECT_EQ(portraitScreenFrame(false, true), QRect(0, 0, 320, 568));
    EXPECT_EQ(portraitScreenFrame(false, false), QRect(0, 0, 320, 480));
}

}  // namespace
