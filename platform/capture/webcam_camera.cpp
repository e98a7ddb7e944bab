/*
 * Finds Video4Linux2 cameras and runs them through FFmpeg. findWebcams() lists the usable device
 * nodes, and makeWebcam() asks one of them for its formats and controls. The resulting Webcam
 * keeps those answers and decides from them which presets and modes it supports, without asking
 * the device again. openSource() picks a capture format and starts a WebcamSource, which polls the
 * device for pictures, while applyMode() opens the node separately for a single control change.
 */
#include "platform/capture/webcam_camera.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavdevice/avdevice.h>
}

#include "platform/capture/capture_device.h"
#include "platform/capture/decoded_frame_source.h"
#include "platform/capture/webcam_capabilities.h"

namespace platform {
namespace {

// A device node held open for a few calls.
class Node {
public:
    // O_NONBLOCK keeps later calls on the node from waiting, and O_CLOEXEC keeps the descriptor
    // out of programs this process starts. A failed open leaves fd_ negative, which isOpen()
    // reports.
    explicit Node(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)) {}
    ~Node() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor twice.
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    bool isOpen() const { return fd_ >= 0; }
    // Repeats a request that a signal interrupted; other errors give false. The listing loops
    // below rely on that, as a driver refuses the first index past the end of its list.
    bool call(unsigned long request, void* argument) const {
        int ret;
        do ret = ::ioctl(fd_, request, argument);
        while (ret < 0 && errno == EINTR);
        return ret == 0;
    }

private:
    int fd_;
};

// Driver strings sit in fixed-size fields, so the length search stops at the field's end even if
// no terminating zero is found.
std::string text(const uint8_t* bytes, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(bytes), strnlen(reinterpret_cast<const char*>(bytes), size));
}

// Gives 0 when the driver lists no usable interval for this format and size.
double fastestRate(const Node& node, uint32_t pixelFormat, int width, int height) {
    double best = 0;
    v4l2_frmivalenum interval{};
    interval.pixel_format = pixelFormat;
    interval.width = static_cast<uint32_t>(width);
    interval.height = static_cast<uint32_t>(height);
    for (interval.index = 0; node.call(VIDIOC_ENUM_FRAMEINTERVALS, &interval); ++interval.index) {
        // Discrete intervals, or the shortest of a range.
        const v4l2_fract f = interval.type == V4L2_FRMIVAL_TYPE_DISCRETE ? interval.discrete : interval.stepwise.min;
        // A rate is the inverse of the interval: 1/30 s gives 30, and 1001/30000 s gives about
        // 29.97. A zero numerator is skipped, as it would divide by zero.
        if (f.numerator > 0) best = std::max(best, static_cast<double>(f.denominator) / f.numerator);
        if (interval.type != V4L2_FRMIVAL_TYPE_DISCRETE) break;
    }
    return best;
}

// Walks pixel formats, then the sizes of each, then the rates of each size. A driver that gives a
// size range instead of a list contributes the preset sizes that presetSizesInRange() returns for
// it.
std::vector<WebcamFormat> listFormats(const Node& node) {
    std::vector<WebcamFormat> formats;
    v4l2_fmtdesc desc{};
    desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    for (desc.index = 0; node.call(VIDIOC_ENUM_FMT, &desc); ++desc.index) {
        v4l2_frmsizeenum size{};
        size.pixel_format = desc.pixelformat;
        for (size.index = 0; node.call(VIDIOC_ENUM_FRAMESIZES, &size); ++size.index) {
            if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                const int w = static_cast<int>(size.discrete.width), h = static_cast<int>(size.discrete.height);
                formats.push_back({desc.pixelformat, w, h, fastestRate(node, desc.pixelformat, w, h)});
                continue;
            }
            const v4l2_frmsize_stepwise& s = size.stepwise;
            for (WebcamFormat f : presetSizesInRange(desc.pixelformat, static_cast<int>(s.min_width),
                                                     static_cast<int>(s.max_width), static_cast<int>(s.step_width),
                                                     static_cast<int>(s.min_height), static_cast<int>(s.max_height),
                                                     static_cast<int>(s.step_height), 0)) {
                // The rate passed above is 0, and the real one is asked for here, once the exact
                // size is known.
                f.maxFramesPerSecond = fastestRate(node, f.pixelFormat, f.width, f.height);
                formats.push_back(f);
            }
            break;  // a range is the only entry
        }
    }
    return formats;
}

// A control that the driver does not know, has disabled or makes read-only comes back before
// present is set, so it does not count as adjustable.
WebcamControl queryControl(const Node& node, uint32_t id) {
    WebcamControl control;
    v4l2_queryctrl query{};
    query.id = id;
    if (!node.call(VIDIOC_QUERYCTRL, &query) || (query.flags & (V4L2_CTRL_FLAG_DISABLED | V4L2_CTRL_FLAG_READ_ONLY)))
        return control;
    control.present = true;
    if (query.type == V4L2_CTRL_TYPE_MENU) {
        for (int value = query.minimum; value <= query.maximum; ++value) {
            v4l2_querymenu item{};
            item.id = id;
            item.index = static_cast<uint32_t>(value);
            // Menus may have gaps between minimum and maximum, and the driver refuses the missing
            // entries. With a range of 0 to 3 and only 1 and 3 accepted, menuValues becomes {1,
            // 3}.
            if (node.call(VIDIOC_QUERYMENU, &item)) control.menuValues.push_back(value);
        }
    }
    return control;
}

// Must name the same controls that makeWebcam() queries, because applyMode() sends values chosen
// from those answers.
uint32_t controlId(CaptureControl control) {
    switch (control) {
        case CaptureControl::Focus: return V4L2_CID_FOCUS_AUTO;
        case CaptureControl::Exposure: return V4L2_CID_EXPOSURE_AUTO;
        case CaptureControl::WhiteBalance: return V4L2_CID_AUTO_WHITE_BALANCE;
    }
    return 0;
}

// Reads one opened camera without blocking and turns waiting, damage and silence into the three
// results a FrameSource may give.
class WebcamSource : public DecodedFrameSource {
public:
    WebcamSource(int width, int height, std::shared_ptr<ImageBufferPool> pool)
        : DecodedFrameSource(width, height, std::move(pool)) {}

    bool open(const std::string& path, const WebcamFormat& format, double fps, const std::atomic<bool>& stop,
              std::string& failure) {
        // Registration is process-wide, so the flag is shared by all sources, and call_once makes
        // others wait while the first one registers.
        static std::once_flag registered;
        std::call_once(registered, [] { avdevice_register_all(); });
        const AVInputFormat* v4l2 = av_find_input_format("video4linux2");
        if (v4l2 == nullptr) {
            failure = "this FFmpeg has no Video4Linux2 input";
            return false;
        }
        AVDictionary* options = nullptr;
        const std::string size = std::to_string(format.width) + "x" + std::to_string(format.height);
        av_dict_set(&options, "video_size", size.c_str(), 0);
        av_dict_set(&options, "input_format", ffmpegInputFormatName(format.pixelFormat), 0);
        // Rounds to a whole rate, so 29.97 asks for 30. With fps at 0 or below the option is left
        // out and the rate is not requested.
        if (fps > 0) av_dict_set(&options, "framerate", std::to_string(static_cast<int>(fps + 0.5)).c_str(), 0);
        const bool opened = reader_.openDevice(path, v4l2, &options, &stop, failure);
        // Opening takes out the entries it used and may leave others, so the dictionary is freed
        // on success and failure alike.
        av_dict_free(&options);
        // The time allowed without a picture runs from here; left at 0, lastPicture_ could make
        // the first wait look like a timeout.
        lastPicture_ = steadySeconds();
        return opened;
    }

protected:
    Result nextDecoded(std::shared_ptr<ImageBuffer>& frame, const std::atomic<bool>& stop,
                       std::string& failure) override {
        // The count starts afresh in each call, so damage is added up only until the next good
        // picture.
        for (int damaged = 0;;) {
            if (stop.load()) return Result::Stopped;
            switch (reader_.read(frame_.get(), failure)) {
                case VideoReader::Status::Damaged:
                    if (++damaged == maxDamagedInARow) return Result::Failed;
                    continue;
                case VideoReader::Status::Again:
                    if (steadySeconds() - lastPicture_ > 5) {
                        failure = "no picture for 5 seconds";
                        return Result::Failed;
                    }
                    // Without this pause the loop would spin while the camera exposes its next
                    // picture. At 30 fps, a picture every 33 ms, it polls some 16 times per
                    // picture.
                    if (!sleepUntilUnlessStopped(steadySeconds() + 0.002, stop)) return Result::Stopped;
                    continue;
                case VideoReader::Status::End:
                    failure = "the camera ended its stream";
                    return Result::Failed;
                case VideoReader::Status::Error:
                    // Setting the stop flag can itself break off a read with an error, which must
                    // count as a stop and not as a camera failure.
                    if (stop.load()) return Result::Stopped;
                    return Result::Failed;
                case VideoReader::Status::Frame: break;
            }
            lastPicture_ = steadySeconds();
            return deliverDecoded(frame, failure);
        }
    }

private:
    double lastPicture_ = 0;
};

class Webcam : public CaptureDevice {
public:
    // Bus information is preferred to the path because the number in /dev/videoN can change when
    // cameras are plugged in again.
    Webcam(const WebcamNode& node, std::vector<WebcamFormat> formats, WebcamControls controls)
        : CaptureDevice(node.busInfo.empty() ? node.path : node.busInfo, node.name), path_(node.path),
          formats_(std::move(formats)), controls_(std::move(controls)) {}

    bool supportsSessionPreset(SessionPreset preset) const override { return webcamSupportsPreset(formats_, preset); }

    std::unique_ptr<FrameSource> openSource(int width, int height, double fps, std::shared_ptr<ImageBufferPool> pool,
                                            const std::atomic<bool>& stop, std::string& failure) override {
        // Stays the choice when the requested size matches no preset. It only guides which format
        // is captured; the source still delivers width x height.
        SessionPreset preset = SessionPreset::Preset640x480;
        for (SessionPreset p : allSessionPresets) {
            if (presetWidth(p) == width && presetHeight(p) == height) preset = p;
        }
        const std::optional<WebcamFormat> format = chooseWebcamFormat(formats_, preset);
        if (!format) {
            failure = "it offers no picture format that can be read";
            return nullptr;
        }
        auto source = std::make_unique<WebcamSource>(width, height, std::move(pool));
        if (!source->open(path_, *format, fps, stop, failure)) return nullptr;
        return source;
    }

protected:
    bool isModeSupported(CaptureControl control, int mode) const override {
        return webcamSupportsMode(controls_, control, mode);
    }

    // A mode without a matching control value fails before the device is touched. The node opened
    // here is independent of the one a running source reads from, and closes on return.
    bool applyMode(CaptureControl control, int mode) override {
        const std::optional<int> value = webcamControlValue(controls_, control, mode);
        if (!value) return false;
        Node node(path_);
        v4l2_control c{};
        c.id = controlId(control);
        c.value = *value;
        return node.isOpen() && node.call(VIDIOC_S_CTRL, &c);
    }

private:
    std::string path_;
    std::vector<WebcamFormat> formats_;
    WebcamControls controls_;
};

}  // namespace

std::vector<WebcamNode> findWebcams() {
    std::vector<WebcamNode> nodes;
    for (int n = 0; n < 64; ++n) {
        const std::string path = "/dev/video" + std::to_string(n);
        // Numbers may have holes, so a missing node is passed over instead of ending the search.
        if (::access(path.c_str(), F_OK) != 0) continue;
        Node node(path);
        v4l2_capability caps{};
        if (!node.isOpen() || !node.call(VIDIOC_QUERYCAP, &caps)) continue;
        // The capabilities field covers the whole physical device, while device_caps, where the
        // driver fills it, covers this node alone. Without the distinction a camera's metadata
        // node could be listed as a second camera.
        const uint32_t what = (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
        if (!(what & V4L2_CAP_VIDEO_CAPTURE) || !(what & V4L2_CAP_STREAMING)) continue;
        nodes.push_back({path, text(caps.card, sizeof caps.card), text(caps.bus_info, sizeof caps.bus_info)});
    }
    return nodes;
}

// Returns null only when the node cannot be opened. The handle serves the queries made here and
// closes on return, so the Webcam holds no open descriptor while idle.
std::shared_ptr<CaptureDevice> makeWebcam(const WebcamNode& node) {
    Node device(node.path);
    if (!device.isOpen()) return nullptr;
    WebcamControls controls;
    controls.autoFocus = queryControl(device, V4L2_CID_FOCUS_AUTO);
    controls.autoExposure = queryControl(device, V4L2_CID_EXPOSURE_AUTO);
    controls.autoWhiteBalance = queryControl(device, V4L2_CID_AUTO_WHITE_BALANCE);
    return std::make_shared<Webcam>(node, listFormats(device), std::move(controls));
}

}  // namespace platform
