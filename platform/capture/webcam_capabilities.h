#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/capture/capture_types.h"

namespace platform {

// One picture format a webcam offers: a V4L2 pixel format (fourcc), a frame
// size and the highest rate at that size (0 when the camera does not say).
struct WebcamFormat {
    uint32_t pixelFormat;
    int width, height;
    double maxFramesPerSecond;
    bool operator==(const WebcamFormat&) const = default;
};

constexpr uint32_t fourcc(char a, char b, char c, char d) {
    return static_cast<uint32_t>(static_cast<unsigned char>(a)) | (static_cast<uint32_t>(static_cast<unsigned char>(b)) << 8) |
           (static_cast<uint32_t>(static_cast<unsigned char>(c)) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(d)) << 24);
}

// The name under which FFmpeg's V4L2 input takes the pixel format
// ("mjpeg", "yuyv422", ...), or null for formats we cannot read.
const char* ffmpegInputFormatName(uint32_t pixelFormat);

// A camera that lists frame sizes as a range (min to max in steps) offers
// every preset size that lies on the range's grid.
std::vector<WebcamFormat> presetSizesInRange(uint32_t pixelFormat, int minWidth, int maxWidth, int stepWidth,
                                             int minHeight, int maxHeight, int stepHeight, double maxFramesPerSecond);

// Whether the listed formats offer the preset exactly, in a format we read.
bool webcamSupportsPreset(const std::vector<WebcamFormat>& formats, SessionPreset preset);

// The format to capture a preset in: the preset's own size if the camera has
// it, else the smallest larger size, else the largest one (the picture is then
// scaled to the preset). At one size: a format that keeps up with 24 fps,
// uncompressed before JPEG before H.264, then the faster. None when nothing is readable.
std::optional<WebcamFormat> chooseWebcamFormat(const std::vector<WebcamFormat>& formats, SessionPreset preset);

// A webcam's automatic focus, exposure and white-balance controls.
struct WebcamControl {
    bool present = false;
    std::vector<int> menuValues;  // for a menu control, the values it offers
};
struct WebcamControls {
    WebcamControl autoFocus;          // on/off
    WebcamControl autoExposure;       // menu: auto, manual, shutter or aperture priority
    WebcamControl autoWhiteBalance;   // on/off
};

bool webcamSupportsMode(const WebcamControls& controls, CaptureControl control, int mode);
// The value to write to the control for the mode, or none when unsupported.
std::optional<int> webcamControlValue(const WebcamControls& controls, CaptureControl control, int mode);

}  // namespace platform
