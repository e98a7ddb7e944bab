#pragma once
#include <memory>
#include <string>

namespace platform {

class CaptureDevice;

// A camera that plays a video file in a loop, in real time, scaled to the
// session's preset. Null with the reason when the file cannot be opened or
// holds no video that decodes. Only plain files are read, never other URLs.
std::shared_ptr<CaptureDevice> makeFileCamera(const std::string& path, std::string& failure);

}  // namespace platform
