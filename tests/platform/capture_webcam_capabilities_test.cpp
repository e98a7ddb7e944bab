/*
 * Checks what a webcam can deliver without needing one attached. Listings saved as text are parsed
 * back into format entries, and each entry list then goes through both the preset support query
 * and the format choice, whose results are compared with a table. Hand-made lists and size ranges
 * cover selection rules that the listings leave open. A second table feeds in sets of controls and
 * checks which value a focus, exposure or white balance mode turns into, or that it has none.
 */
#include "platform/capture/webcam_capabilities.h"

#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using platform::SessionPreset;
using platform::WebcamFormat;

// Reads a listing in the form `v4l2-ctl --list-formats-ext` prints into the
// entries the camera code gathers from the same ioctls.
std::vector<WebcamFormat> readListing(const std::string& name) {
    // Beside this source file, wherever the tests run from.
    std::string here = __FILE__;
    // Keeps the directory with its trailing slash. A path without a slash gives npos, and npos + 1
    // wraps to 0, so the string empties and the data path becomes relative to the working
    // directory.
    here.resize(here.rfind('/') + 1);
    const std::string path = here + "../data/capture/" + name;
    std::ifstream in(path);
    // A missing file is recorded as a failure but doesn't stop here, since the fatal ASSERT macros
    // need a function returning void. The caller then gets an empty list.
    EXPECT_TRUE(in.good()) << path;
    std::vector<WebcamFormat> formats;
    uint32_t format = 0;
    std::string line;
    while (std::getline(in, line)) {
        const auto quote = line.find("]: '");
        // In "[0]: 'YUYV'" the match starts at 2, so the code's characters are at 6 to 9 and the
        // line needs at least 10. The format read here applies to the sizes below it until the
        // next such line.
        if (quote != std::string::npos && line.size() >= quote + 8) {
            format = platform::fourcc(line[quote + 4], line[quote + 5], line[quote + 6], line[quote + 7]);
            continue;
        }
        int w = 0, h = 0, w2 = 0, h2 = 0, sw = 0, sh = 0;
        double seconds = 0, fps = 0;
        // The leading blank in the pattern skips any indentation, tabs included. The rate starts
        // at 0 and is filled in by the interval lines that follow.
        if (std::sscanf(line.c_str(), " Size: Discrete %dx%d", &w, &h) == 2) {
            formats.push_back({format, w, h, 0});
        } else if (std::sscanf(line.c_str(), " Size: Stepwise %dx%d - %dx%d with step %d/%d", &w, &h, &w2, &h2, &sw, &sh) == 6) {
            for (const WebcamFormat& f : platform::presetSizesInRange(format, w, w2, sw, h, h2, sh, 0)) formats.push_back(f);
        } else if (std::sscanf(line.c_str(), " Interval: Discrete %lfs (%lf fps)", &seconds, &fps) == 2 && !formats.empty()) {
            // An interval belongs to the size added last, and the fastest one wins: 30 fps
            // followed by 15 fps leaves 30.
            formats.back().maxFramesPerSecond = std::max(formats.back().maxFramesPerSecond, fps);
        }
    }
    return formats;
}

struct Choice {
    uint32_t pixelFormat;  // 0: none
    int width, height;
};

// Both arrays are indexed in the order of platform::allSessionPresets, so a change to that order
// must be repeated here. A preset can be unsupported and still have a choice, because a substitute
// size may be offered.
struct CameraCase {
    const char* listing;
    bool supports[3];  // 640x480, 1280x720, 1920x1080
    Choice choice[3];
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. Without it, a failing case would be shown as raw bytes.
void PrintTo(const CameraCase& c, std::ostream* os) { *os << c.listing; }

class RecordedWebcams : public testing::TestWithParam<CameraCase> {};

TEST_P(RecordedWebcams, PresetSupportAndCaptureFormatFollowTheListedSizes) {
    const CameraCase& c = GetParam();
    const std::vector<WebcamFormat> formats = readListing(c.listing);
    // Also guards the case that expects no choice at all: its listing must still parse into
    // entries, so that the refusal comes from the formats and not from an empty list.
    ASSERT_FALSE(formats.empty());
    for (int i = 0; i < 3; ++i) {
        const SessionPreset preset = platform::allSessionPresets[i];
        EXPECT_EQ(platform::webcamSupportsPreset(formats, preset), c.supports[i]) << c.listing << " preset " << i;
        const std::optional<WebcamFormat> chosen = platform::chooseWebcamFormat(formats, preset);
        if (c.choice[i].pixelFormat == 0) {
            EXPECT_FALSE(chosen.has_value()) << c.listing << " preset " << i;
            continue;
        }
        // Fatal, because the lines below dereference the optional.
        ASSERT_TRUE(chosen.has_value()) << c.listing << " preset " << i;
        EXPECT_EQ(chosen->pixelFormat, c.choice[i].pixelFormat) << c.listing << " preset " << i;
        EXPECT_EQ(chosen->width, c.choice[i].width) << c.listing << " preset " << i;
        EXPECT_EQ(chosen->height, c.choice[i].height) << c.listing << " preset " << i;
    }
}

// Named after the four characters that stand between the quotes in a listing, hence YU12 for
// planar YUV 4:2:0.
constexpr uint32_t YUYV = V4L2_PIX_FMT_YUYV, MJPG = V4L2_PIX_FMT_MJPEG, YU12 = V4L2_PIX_FMT_YUV420;

INSTANTIATE_TEST_SUITE_P(
    Listings, RecordedWebcams,
    testing::Values(
        // 720p only in JPEG at full rate; 1080p is missing and 720p stands in
        CameraCase{"laptop_webcam_720p.txt", {true, true, false},
                   {{YUYV, 640, 480}, {MJPG, 1280, 720}, {MJPG, 1280, 720}}},
        // raw where it keeps up, JPEG before H.264 at 1080p
        CameraCase{"usb_webcam_1080p.txt", {true, true, true},
                   {{YUYV, 640, 480}, {MJPG, 1280, 720}, {MJPG, 1920, 1080}}},
        // slow, but 640x480 is there; for the larger presets the largest size
        CameraCase{"old_webcam_vga.txt", {true, false, false},
                   {{YUYV, 640, 480}, {YUYV, 800, 600}, {YUYV, 800, 600}}},
        // ranges of sizes hold every preset on their grid; unknown formats are left out
        CameraCase{"stepwise_sensor.txt", {true, true, true},
                   {{YU12, 640, 480}, {YU12, 1280, 720}, {YU12, 1920, 1080}}},
        CameraCase{"unreadable_formats.txt", {false, false, false}, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}}));

// All four sizes cover 640x480, and the expected 800x600 is neither first nor last in the list.
// 1024x768 runs at the same 30 fps, so only size separates those two. Support stays false because
// no entry is exactly 640x480.
TEST(WebcamFormats, ASmallerCameraPrefersTheSmallestSizeThatCoversThePreset) {
    const std::vector<WebcamFormat> formats = {
        {YUYV, 2592, 1944, 5}, {YUYV, 1600, 1200, 15}, {YUYV, 800, 600, 30}, {YUYV, 1024, 768, 30}};
    const auto chosen = platform::chooseWebcamFormat(formats, SessionPreset::Preset640x480);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->width, 800);
    EXPECT_FALSE(platform::webcamSupportsPreset(formats, SessionPreset::Preset640x480));
}

// In the first range 1280 and 1920 exceed the maximum of 1000, while 640 - 32 = 608 and 480 - 32 =
// 448 are multiples of the step. In the second, widths run 33, 35, 37 and so on, never reaching an
// even preset width. The third stops at 600, short of 640.
TEST(WebcamFormats, RangesOffGridOrTooSmallOfferNoPreset) {
    EXPECT_TRUE(platform::presetSizesInRange(YUYV, 32, 1000, 2, 32, 1000, 2, 0).size() == 1);  // 640x480 only
    EXPECT_TRUE(platform::presetSizesInRange(YUYV, 33, 4000, 2, 32, 4000, 2, 0).empty());      // odd grid
    EXPECT_TRUE(platform::presetSizesInRange(YUYV, 32, 600, 1, 32, 600, 1, 0).empty());
}

struct ControlCase {
    const char* name;
    platform::WebcamControls controls;
    platform::CaptureControl control;
    // Expected values for modes 0, 1 and 2 in that order; an empty optional means the camera can't
    // do that mode.
    std::optional<int> locked, automatic, continuous;
};

void PrintTo(const ControlCase& c, std::ostream* os) { *os << c.name; }

class WebcamModeMapping : public testing::TestWithParam<ControlCase> {};

// Whole optionals are compared because 0 is a real control value, as for a locked focus, and must
// not be confused with having none. Modes 3 and -1 lie just outside the range and have to be
// refused for every camera.
TEST_P(WebcamModeMapping, ModesBecomeTheControlValuesTheCameraOffers) {
    const ControlCase& c = GetParam();
    EXPECT_EQ(platform::webcamControlValue(c.controls, c.control, 0), c.locked) << c.name;
    EXPECT_EQ(platform::webcamControlValue(c.controls, c.control, 1), c.automatic) << c.name;
    EXPECT_EQ(platform::webcamControlValue(c.controls, c.control, 2), c.continuous) << c.name;
    EXPECT_EQ(platform::webcamSupportsMode(c.controls, c.control, 0), c.locked.has_value()) << c.name;
    EXPECT_EQ(platform::webcamSupportsMode(c.controls, c.control, 2), c.continuous.has_value()) << c.name;
    EXPECT_FALSE(platform::webcamSupportsMode(c.controls, c.control, 3)) << c.name;
    EXPECT_FALSE(platform::webcamSupportsMode(c.controls, c.control, -1)) << c.name;
}

// Leaves the other controls at their defaults, which the cases for a missing control rely on to
// mean absent.
platform::WebcamControls withFocus() {
    platform::WebcamControls c;
    c.autoFocus.present = true;
    return c;
}
platform::WebcamControls withWhiteBalance() {
    platform::WebcamControls c;
    c.autoWhiteBalance.present = true;
    return c;
}
platform::WebcamControls withExposureMenu(std::vector<int> values) {
    platform::WebcamControls c;
    c.autoExposure.present = true;
    c.autoExposure.menuValues = std::move(values);
    return c;
}

using platform::CaptureControl;
// A plain switch gives 0 for locked and 1 for both automatic modes. Exposure depends on the menu:
// full auto is expected ahead of aperture priority when both are listed, and without a manual
// entry the locked mode has no value.
INSTANTIATE_TEST_SUITE_P(
    Controls, WebcamModeMapping,
    testing::Values(
        ControlCase{"auto focus switch", withFocus(), CaptureControl::Focus, 0, 1, 1},
        ControlCase{"no focus control (fixed focus)", withWhiteBalance(), CaptureControl::Focus, {}, {}, {}},
        ControlCase{"white balance switch", withWhiteBalance(), CaptureControl::WhiteBalance, 0, 1, 1},
        // the usual UVC menu: manual and aperture priority
        ControlCase{"exposure manual/aperture", withExposureMenu({V4L2_EXPOSURE_MANUAL, V4L2_EXPOSURE_APERTURE_PRIORITY}),
                    CaptureControl::Exposure, V4L2_EXPOSURE_MANUAL, V4L2_EXPOSURE_APERTURE_PRIORITY,
                    V4L2_EXPOSURE_APERTURE_PRIORITY},
        ControlCase{"exposure with full auto", withExposureMenu({V4L2_EXPOSURE_AUTO, V4L2_EXPOSURE_MANUAL,
                                                                 V4L2_EXPOSURE_APERTURE_PRIORITY}),
                    CaptureControl::Exposure, V4L2_EXPOSURE_MANUAL, V4L2_EXPOSURE_AUTO, V4L2_EXPOSURE_AUTO},
        ControlCase{"exposure that cannot be fixed", withExposureMenu({V4L2_EXPOSURE_APERTURE_PRIORITY}),
                    CaptureControl::Exposure, {}, V4L2_EXPOSURE_APERTURE_PRIORITY, V4L2_EXPOSURE_APERTURE_PRIORITY},
        ControlCase{"no exposure control", withFocus(), CaptureControl::Exposure, {}, {}, {}}));

}  // namespace
