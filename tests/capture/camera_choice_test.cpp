/*
 * Checks how a requested picture size and camera side become a capture session, and how the facts
 * behind that decision are gathered from the cameras. A table of requests runs through
 * chooseSession against hand-written lineups, so those cases need no camera object. The later
 * tests cover the step before it: cameraAtPosition and defaultDevice pick a device from a list,
 * and describeCameras turns a back and a front device into a CameraLineup. ListedCamera stands in
 * for the hardware there, answering from a fixed set of presets.
 */
#include "app/capture/camera_choice.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/capture/capture_device.h"

namespace {

using platform::SessionPreset;

// One request with its expected outcome. The rows fill the fields by position, so a new field or a
// changed order means editing every row. The name becomes part of the test's name, so it must be
// unique and hold only letters, digits and underscores.
struct ChoiceCase {
    const char* name;
    CameraLineup cameras;
    int width, height;
    bool front;
    SessionPreset preset;
    // Not exclusive: 1920x1080 expects both flags at 1, 1280x720 only isHD, and 640x480 neither.
    std::uint8_t isHD, isFullHD;
    bool useFront;
};

// Filled by position: 720p on the back, 1080p on the back, a front camera present, 720p on the
// front.
const CameraLineup kAll{true, true, true, true};
const CameraLineup kNo720p{false, true, true, false};
const CameraLineup kNo1080p{true, false, true, true};
const CameraLineup kVgaOnly{false, false, false, false};

class SessionChoices : public testing::TestWithParam<ChoiceCase> {};

TEST_P(SessionChoices, FollowThePresetTableAndItsFallBacks) {
    const ChoiceCase& c = GetParam();
    const SessionChoice choice = chooseSession(c.cameras, c.width, c.height, c.front);
    EXPECT_EQ(choice.preset, c.preset);
    // The size must be that of the chosen preset, not the one asked for: a request for 800x600 has
    // to come back with the size of Preset640x480.
    EXPECT_EQ(choice.width, platform::presetWidth(c.preset));
    EXPECT_EQ(choice.height, platform::presetHeight(c.preset));
    EXPECT_EQ(choice.isHD, c.isHD);
    EXPECT_EQ(choice.isFullHD, c.isFullHD);
    EXPECT_EQ(choice.useFront, c.useFront);
}

// A size that cannot be had drops straight to 640x480, not to the next smaller one: 1920x1080 on
// kNo1080p does so although 720p is there. Width and height must match as a pair, hence the
// 1280x1080 row.
INSTANTIATE_TEST_SUITE_P(
    Devices, SessionChoices,
    testing::Values(
        ChoiceCase{"vga", kAll, 640, 480, false, SessionPreset::Preset640x480, 0, 0, false},
        ChoiceCase{"hd", kAll, 1280, 720, false, SessionPreset::Preset1280x720, 1, 0, false},
        ChoiceCase{"fullHd", kAll, 1920, 1080, false, SessionPreset::Preset1920x1080, 1, 1, false},
        ChoiceCase{"hdWithout720p", kNo720p, 1280, 720, false, SessionPreset::Preset640x480, 0, 0, false},
        ChoiceCase{"fullHdWithout720pStill", kNo720p, 1920, 1080, false, SessionPreset::Preset1920x1080, 1, 1, false},
        ChoiceCase{"fullHdWithout1080p", kNo1080p, 1920, 1080, false, SessionPreset::Preset640x480, 0, 0, false},
        ChoiceCase{"vgaOnlyDevice", kVgaOnly, 1920, 1080, false, SessionPreset::Preset640x480, 0, 0, false},
        ChoiceCase{"sizeNotOffered", kAll, 800, 600, false, SessionPreset::Preset640x480, 0, 0, false},
        ChoiceCase{"mixedUpSize", kAll, 1280, 1080, false, SessionPreset::Preset640x480, 0, 0, false},
        ChoiceCase{"negativeSize", kAll, -1280, -720, false, SessionPreset::Preset640x480, 0, 0, false},
        ChoiceCase{"front", kAll, 1280, 720, true, SessionPreset::Preset1280x720, 1, 0, true},
        ChoiceCase{"frontMissing", kVgaOnly, 640, 480, true, SessionPreset::Preset640x480, 0, 0, false}),
    [](const testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

// A camera with a fixed list of presets, at a position.
class ListedCamera : public platform::CaptureDevice {
public:
    ListedCamera(std::set<SessionPreset> presets, platform::CaptureDevicePosition position)
        : CaptureDevice("listed", "Listed camera"), presets_(std::move(presets)) {
        setPosition(position);
    }
    bool supportsSessionPreset(SessionPreset preset) const override { return presets_.count(preset) != 0; }
    // The tests ask only for presets and position, so opening always fails, with a reason and a
    // null source.
    std::unique_ptr<platform::FrameSource> openSource(int, int, double, std::shared_ptr<platform::ImageBufferPool>,
                                                      const std::atomic<bool>&, std::string& failure) override {
        failure = "not for running";
        return nullptr;
    }

private:
    std::set<SessionPreset> presets_;
};

// Each camera has a high preset that the other lacks, so an answer read from the wrong camera
// shows up as a failure.
TEST(CameraDescription, ComesFromTheCamerasOwnPresetLists) {
    const ListedCamera back({SessionPreset::Preset640x480, SessionPreset::Preset1920x1080},
                            platform::CaptureDevicePositionBack);
    const ListedCamera front({SessionPreset::Preset640x480, SessionPreset::Preset1280x720},
                             platform::CaptureDevicePositionFront);
    const CameraLineup both = describeCameras(&back, &front);
    EXPECT_FALSE(both.backSupports720p);
    EXPECT_TRUE(both.backSupports1080p);
    EXPECT_TRUE(both.hasFront);
    EXPECT_TRUE(both.frontSupports720p);

    // A null front camera is valid input and turns both front answers false.
    const CameraLineup backOnly = describeCameras(&back, nullptr);
    EXPECT_FALSE(backOnly.hasFront);
    EXPECT_FALSE(backOnly.frontSupports720p);
}

// The two front cameras share id, name and presets, so only comparing the pointers tells which was
// returned. Position alone matters here, hence the empty preset sets.
TEST(CameraDescription, FindsTheFirstCameraAtAPosition) {
    auto back = std::make_shared<ListedCamera>(std::set<SessionPreset>{}, platform::CaptureDevicePositionBack);
    auto front1 = std::make_shared<ListedCamera>(std::set<SessionPreset>{}, platform::CaptureDevicePositionFront);
    auto front2 = std::make_shared<ListedCamera>(std::set<SessionPreset>{}, platform::CaptureDevicePositionFront);
    const std::vector<std::shared_ptr<platform::CaptureDevice>> devices{back, front1, front2};
    EXPECT_EQ(cameraAtPosition(devices, platform::CaptureDevicePositionFront), front1);
    EXPECT_EQ(cameraAtPosition(devices, platform::CaptureDevicePositionBack), back);
    EXPECT_EQ(cameraAtPosition({back}, platform::CaptureDevicePositionFront), nullptr);
    EXPECT_EQ(platform::CaptureDevice::defaultDevice(devices), back);
    EXPECT_EQ(platform::CaptureDevice::defaultDevice({front2, front1}), front2) << "no back camera: the first";
    EXPECT_EQ(platform::CaptureDevice::defaultDevice({}), nullptr);
}

}  // namespace
