/*
 * Checks which camera gets the back position, which the front, and which none, for different
 * numbers of webcams and optional picture files. Each case lists the expected slots in order, and
 * the whole list is compared, so order matters as well as content.
 */
#include "platform/capture/camera_lineup.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using platform::CameraKind;
using platform::CameraSlot;
constexpr auto back = platform::CaptureDevicePositionBack;
constexpr auto front = platform::CaptureDevicePositionFront;
constexpr auto none = platform::CaptureDevicePositionUnspecified;

struct LineupCase {
    const char* name;
    int webcams;
    bool backFile, frontFile;
    // Each slot holds the kind, the webcam's index and the position; the index is -1 for cameras
    // that are not webcams.
    std::vector<CameraSlot> expected;
};

void PrintTo(const LineupCase& c, std::ostream* os) { *os << c.name; }

class ArrangeCameras : public testing::TestWithParam<LineupCase> {};

TEST_P(ArrangeCameras, GivesEachCameraItsPosition) {
    const LineupCase& c = GetParam();
    EXPECT_EQ(platform::arrangeCameras(c.webcams, c.backFile, c.frontFile), c.expected) << c.name;
}

// Files claim their positions first and webcams fill what is left, back before front. With a front
// file and two webcams, webcam 0 goes to the back and webcam 1 gets no position. The built-in
// camera appears only when neither a file nor a webcam takes the back.
INSTANTIATE_TEST_SUITE_P(
    Machines, ArrangeCameras,
    testing::Values(
        LineupCase{"nothing: the built-in camera at the back", 0, false, false, {{CameraKind::BuiltIn, -1, back}}},
        LineupCase{"one webcam: back, no front", 1, false, false, {{CameraKind::Webcam, 0, back}}},
        LineupCase{"two webcams: back and front",
                   2, false, false, {{CameraKind::Webcam, 0, back}, {CameraKind::Webcam, 1, front}}},
        LineupCase{"three webcams: the third has no position",
                   3, false, false,
                   {{CameraKind::Webcam, 0, back}, {CameraKind::Webcam, 1, front}, {CameraKind::Webcam, 2, none}}},
        LineupCase{"back file takes the back, the webcam moves to the front",
                   1, true, false, {{CameraKind::File, -1, back}, {CameraKind::Webcam, 0, front}}},
        LineupCase{"front file without webcams: built-in back",
                   0, false, true, {{CameraKind::BuiltIn, -1, back}, {CameraKind::File, -1, front}}},
        LineupCase{"front file and two webcams",
                   2, false, true,
                   {{CameraKind::Webcam, 0, back}, {CameraKind::File, -1, front}, {CameraKind::Webcam, 1, none}}},
        LineupCase{"both files", 0, true, true, {{CameraKind::File, -1, back}, {CameraKind::File, -1, front}}}));

}  // namespace
