/*
 * Turns the cameras' capability lists into one decision for a session build. describeCameras
 * reduces the devices to plain flags, and chooseSession settles preset, size and camera from those
 * flags alone. cameraAtPosition finds the actual device in a list.
 */
#include "app/capture/camera_choice.h"

#include "platform/capture/capture_device.h"

using platform::SessionPreset;

CameraLineup describeCameras(const platform::CaptureDevice* back, const platform::CaptureDevice* front) {
    CameraLineup lineup;
    // A missing back camera leaves both flags false, so chooseSession can then only give 640x480.
    if (back != nullptr) {
        lineup.backSupports720p = back->supportsSessionPreset(SessionPreset::Preset1280x720);
        lineup.backSupports1080p = back->supportsSessionPreset(SessionPreset::Preset1920x1080);
    }
    lineup.hasFront = front != nullptr;
    if (front != nullptr) lineup.frontSupports720p = front->supportsSessionPreset(SessionPreset::Preset1280x720);
    return lineup;
}

SessionChoice chooseSession(const CameraLineup& cameras, std::int32_t requestedWidth, std::int32_t requestedHeight,
                            bool frontRequested) {
    SessionChoice choice;
    choice.useFront = frontRequested && cameras.hasFront;
    // There is no step down in between: 1920x1080 on a camera that lacks it gives 640x480, even
    // when 1280x720 is offered.
    if (requestedWidth == 1280 && requestedHeight == 720 && cameras.backSupports720p) {
        choice.preset = SessionPreset::Preset1280x720;
        choice.isHD = 1;
    } else if (requestedWidth == 1920 && requestedHeight == 1080 && cameras.backSupports1080p) {
        choice.preset = SessionPreset::Preset1920x1080;
        choice.isHD = 1;
        choice.isFullHD = 1;
    }
    // Taken from the preset, not the request, so that a refused size is never reported as the
    // session's.
    choice.width = platform::presetWidth(choice.preset);
    choice.height = platform::presetHeight(choice.preset);
    return choice;
}

std::shared_ptr<platform::CaptureDevice> cameraAtPosition(
    const std::vector<std::shared_ptr<platform::CaptureDevice>>& devices, platform::CaptureDevicePosition position) {
    for (const auto& device : devices) {
        if (device && device->position() == position) return device;
    }
    return nullptr;
}

