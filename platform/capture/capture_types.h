#pragma once
#include <cstdint>

// The camera platform's numeric values, kept as the application uses them.
namespace platform {

enum CaptureDevicePosition : int {
    CaptureDevicePositionUnspecified = 0,
    CaptureDevicePositionBack = 1,
    CaptureDevicePositionFront = 2,
};

// Locked 0, automatic 1, continuous automatic 2, for all three.
enum FocusMode : int {
    FocusModeLocked = 0,
    FocusModeAutoFocus = 1,
    FocusModeContinuousAutoFocus = 2,
};
enum ExposureMode : int {
    ExposureModeLocked = 0,
    ExposureModeAutoExpose = 1,
    ExposureModeContinuousAutoExposure = 2,
};
enum WhiteBalanceMode : int {
    WhiteBalanceModeLocked = 0,
    WhiteBalanceModeAutoWhiteBalance = 1,
    WhiteBalanceModeContinuousAutoWhiteBalance = 2,
};

// Which way up the picture is: landscape right is the camera's own
// orientation, landscape left is upside down, the portrait ones turn it.
enum VideoOrientation : int {
    VideoOrientationPortrait = 1,
    VideoOrientationPortraitUpsideDown = 2,
    VideoOrientationLandscapeRight = 3,
    VideoOrientationLandscapeLeft = 4,
};

// The three things a device can hold in one of the modes above.
enum class CaptureControl { Focus, Exposure, WhiteBalance };

enum class SessionPreset { Preset640x480, Preset1280x720, Preset1920x1080 };

constexpr int presetWidth(SessionPreset preset) {
    return preset == SessionPreset::Preset1920x1080 ? 1920 : preset == SessionPreset::Preset1280x720 ? 1280 : 640;
}
constexpr int presetHeight(SessionPreset preset) {
    return preset == SessionPreset::Preset1920x1080 ? 1080 : preset == SessionPreset::Preset1280x720 ? 720 : 480;
}

constexpr SessionPreset allSessionPresets[] = {SessionPreset::Preset640x480, SessionPreset::Preset1280x720,
                                              SessionPreset::Preset1920x1080};

// 32-bit B, G, R, A pixels: the one pixel format the video output delivers.
constexpr uint32_t PixelFormatType32BGRA = 0x42475241u;  // 'BGRA'

}  // namespace platform
