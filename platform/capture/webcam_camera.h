#pragma once
#include <memory>
#include <string>
#include <vector>

namespace platform {

class CaptureDevice;

// A Video4Linux2 node that captures video.
struct WebcamNode {
    std::string path;  // "/dev/video0"
    std::string name;  // as the driver calls the camera
    std::string busInfo;
};

// Every video capture node, in the order of their numbers.
std::vector<WebcamNode> findWebcams();

// A camera for the node, with the formats and controls it lists; null when
// the node cannot be opened.
std::shared_ptr<CaptureDevice> makeWebcam(const WebcamNode& node);

}  // namespace platform
