#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/capture/capture_types.h"

namespace platform {

class CaptureDevice;

enum class CameraKind { Webcam, File, BuiltIn };

struct CameraSlot {
    CameraKind kind;
    int webcamIndex;  // for a webcam: which one, in device order; else -1
    CaptureDevicePosition position;
    bool operator==(const CameraSlot&) const = default;
};

// Which camera takes which position, in list order (back, front, others). A
// file named for a position takes it; webcams fill the free positions in
// order (first back, then front), further webcams have none; the built-in
// camera is the back camera when nothing else is.
std::vector<CameraSlot> arrangeCameras(int webcamCount, bool hasBackFile, bool hasFrontFile);

// Names the file cameras that the program's options (--back-camera-file,
// --front-camera-file; platform/shell/program_options.h) ask for. Call once at
// start-up, before the first camera is looked up. Options that are wrong or
// ask for help name no camera: the program entry answers them.
void configureCamerasFromArguments(int argc, const char* const* argv);

// Names the file cameras (an empty path: none at that position). A file that
// cannot be read as video is not listed, and the log says why.
void configureCameraFiles(const std::string& backPath, const std::string& frontPath);

// The cameras that are there now, in the order above.
std::vector<std::shared_ptr<CaptureDevice>> listCaptureDevices();

}  // namespace platform
