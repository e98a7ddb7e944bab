#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/capture/capture_types.h"

namespace platform {
class CaptureDevice;
}

// Which camera and which session preset a build of the capture session uses,
// decided from a description of the cameras so that any device can be
// described. Main thread.

// What the cameras can do.
struct CameraLineup {
    bool backSupports720p = false;   // the default video camera
    bool backSupports1080p = false;
    bool hasFront = false;
    bool frontSupports720p = false;  // only meaningful with a front camera
};

// The cameras' real capability lists: `back` is the default video camera,
// `front` the first camera at the front position, or null.
CameraLineup describeCameras(const platform::CaptureDevice* back, const platform::CaptureDevice* front);

struct SessionChoice {
    platform::SessionPreset preset = platform::SessionPreset::Preset640x480;
    std::int32_t width = 640;  // the preset's size
    std::int32_t height = 480;
    std::uint8_t isHD = 0;
    std::uint8_t isFullHD = 0;
    bool useFront = false;  // false also when the front camera was asked for but is missing
};

// 1280x720 when the default camera offers it, 1920x1080 likewise, and 640x480
// for every other request (also a size that is none of the three). The front
// camera is used when asked for and present; the presets are those of the
// default camera.
SessionChoice chooseSession(const CameraLineup& cameras, std::int32_t requestedWidth, std::int32_t requestedHeight,
                            bool frontRequested);

// The first camera in `devices` at `position`, or null.
std::shared_ptr<platform::CaptureDevice> cameraAtPosition(
    const std::vector<std::shared_ptr<platform::CaptureDevice>>& devices, platform::CaptureDevicePosition position);
