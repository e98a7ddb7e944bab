/*
 * Decides how a camera can be used from the formats and controls it lists, without touching the
 * device. One table of known pixel formats drives the picture side: it gives FFmpeg's names, shuts
 * out formats that cannot be read and breaks ties at one size. Sizes listed as a range become the
 * same kind of list that the preset test and the choice of format work on. For controls, one
 * function maps a mode to the value to write, and a mode counts as supported when such a value
 * exists.
 */
#include "platform/capture/webcam_capabilities.h"

#include <algorithm>
#include <linux/videodev2.h>

namespace platform {
namespace {

struct KnownFormat {
    uint32_t pixelFormat;
    const char* name;
    int preference;  // uncompressed 2, JPEG 1, H.264 0 (its UVC streams are the least dependable)
};

constexpr KnownFormat knownFormats[] = {
    {V4L2_PIX_FMT_MJPEG, "mjpeg", 1},     {V4L2_PIX_FMT_JPEG, "mjpeg", 1},
    {V4L2_PIX_FMT_H264, "h264", 0},       {V4L2_PIX_FMT_YUYV, "yuyv422", 2},
    {V4L2_PIX_FMT_UYVY, "uyvy422", 2},   {V4L2_PIX_FMT_NV12, "nv12", 2},
    {V4L2_PIX_FMT_YUV420, "yuv420p", 2}, {V4L2_PIX_FMT_RGB24, "rgb24", 2},
    {V4L2_PIX_FMT_BGR24, "bgr24", 2},    {V4L2_PIX_FMT_GREY, "gray", 2},
};

const KnownFormat* known(uint32_t pixelFormat) {
    for (const KnownFormat& f : knownFormats) {
        if (f.pixelFormat == pixelFormat) return &f;
    }
    return nullptr;
}

// Larger is better.
int rank(const WebcamFormat& f) {
    // Packs three criteria into one int, so that a higher one outweighs all below it: the rate
    // part is at most 100,000, less than 1 << 20, and with a preference of 2 the sum stays below 1
    // << 22. A rate of 23.976 keeps up, and so does an unstated one. The format must be in the
    // table, as the lookup is dereferenced.
    const bool keepsUp = f.maxFramesPerSecond == 0 || f.maxFramesPerSecond >= 23.9;
    return (keepsUp ? 1 << 22 : 0) + (known(f.pixelFormat)->preference << 20) +
           static_cast<int>(std::min(f.maxFramesPerSecond, 1000.0) * 100);
}

}  // namespace

const char* ffmpegInputFormatName(uint32_t pixelFormat) {
    const KnownFormat* f = known(pixelFormat);
    return f != nullptr ? f->name : nullptr;
}

std::vector<WebcamFormat> presetSizesInRange(uint32_t pixelFormat, int minWidth, int maxWidth, int stepWidth,
                                             int minHeight, int maxHeight, int stepHeight, double maxFramesPerSecond) {
    std::vector<WebcamFormat> sizes;
    // A step of zero or less accepts any size in the range and avoids dividing by zero. From a
    // minimum of 160 in steps of 16, 640 fits (480 is 30 steps) but 1000 does not (840 leaves 8).
    const auto onGrid = [](int v, int lo, int hi, int step) {
        return v >= lo && v <= hi && (step <= 0 || (v - lo) % step == 0);
    };
    for (SessionPreset preset : allSessionPresets) {
        const int w = presetWidth(preset), h = presetHeight(preset);
        if (onGrid(w, minWidth, maxWidth, stepWidth) && onGrid(h, minHeight, maxHeight, stepHeight))
            sizes.push_back({pixelFormat, w, h, maxFramesPerSecond});
    }
    return sizes;
}

bool webcamSupportsPreset(const std::vector<WebcamFormat>& formats, SessionPreset preset) {
    return std::any_of(formats.begin(), formats.end(), [&](const WebcamFormat& f) {
        return known(f.pixelFormat) != nullptr && f.width == presetWidth(preset) && f.height == presetHeight(preset);
    });
}

std::optional<WebcamFormat> chooseWebcamFormat(const std::vector<WebcamFormat>& formats, SessionPreset preset) {
    const int w = presetWidth(preset), h = presetHeight(preset);
    const auto area = [](const WebcamFormat& f) { return static_cast<long long>(f.width) * f.height; };
    // Lower is better: the exact size, then sizes covering the preset (smallest
    // first), then the others (largest first).
    const auto sizeClass = [&](const WebcamFormat& f) -> std::pair<int, long long> {
        if (f.width == w && f.height == h) return {0, 0};
        if (f.width >= w && f.height >= h) return {1, area(f)};
        // The minus sign makes the larger area win. For a 1280x720 preset, 1920x1080 gives {1,
        // 2073600} and beats 640x480 with {2, -307200}.
        return {2, -area(f)};
    };
    std::optional<WebcamFormat> best;
    for (const WebcamFormat& f : formats) {
        // Must come before the comparison, since rank needs a known format.
        if (known(f.pixelFormat) == nullptr || f.width <= 0 || f.height <= 0) continue;
        if (!best || sizeClass(f) < sizeClass(*best) || (sizeClass(f) == sizeClass(*best) && rank(f) > rank(*best)))
            best = f;
    }
    return best;
}

namespace {

bool offers(const WebcamControl& c, int value) {
    return std::find(c.menuValues.begin(), c.menuValues.end(), value) != c.menuValues.end();
}

}  // namespace

// Zero is a real result (off, or V4L2_EXPOSURE_AUTO), so callers must test for a value, not for
// non-zero.
std::optional<int> webcamControlValue(const WebcamControls& controls, CaptureControl control, int mode) {
    if (mode < 0 || mode > 2) return std::nullopt;
    const bool automatic = mode != 0;  // the camera's automatic mode is always continuous
    switch (control) {
        case CaptureControl::Focus:
        case CaptureControl::WhiteBalance: {
            const WebcamControl& c = control == CaptureControl::Focus ? controls.autoFocus : controls.autoWhiteBalance;
            if (!c.present) return std::nullopt;
            return automatic ? 1 : 0;
        }
        case CaptureControl::Exposure: {
            const WebcamControl& c = controls.autoExposure;
            if (!c.present) return std::nullopt;
            if (!automatic) {
                if (offers(c, V4L2_EXPOSURE_MANUAL)) return V4L2_EXPOSURE_MANUAL;
                return std::nullopt;
            }
            // The first offered value wins: a menu of manual and aperture priority gives aperture
            // priority for modes 1 and 2.
            for (int value : {V4L2_EXPOSURE_AUTO, V4L2_EXPOSURE_APERTURE_PRIORITY, V4L2_EXPOSURE_SHUTTER_PRIORITY}) {
                if (offers(c, value)) return value;
            }
            return std::nullopt;
        }
    }
    return std::nullopt;
}

bool webcamSupportsMode(const WebcamControls& controls, CaptureControl control, int mode) {
    return webcamControlValue(controls, control, mode).has_value();
}

}  // namespace platform
