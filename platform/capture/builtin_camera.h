#pragma once
#include <memory>

namespace platform {

class CaptureDevice;

// The camera that is always there: it draws a moving landscape of its own at
// every preset, so that the application runs on a machine without a webcam.
std::shared_ptr<CaptureDevice> makeBuiltInCamera();

}  // namespace platform
