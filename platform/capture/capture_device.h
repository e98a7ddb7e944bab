#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/capture/capture_types.h"
#include "platform/capture/frame_source.h"

namespace platform {

// A video camera: a webcam, a video file played as a camera, or the built-in
// camera that draws a scene of its own.
class CaptureDevice {
public:
    virtual ~CaptureDevice() = default;
    CaptureDevice(const CaptureDevice&) = delete;
    CaptureDevice& operator=(const CaptureDevice&) = delete;

    // Every video camera in a fixed order: back, front, then any others.
    static std::vector<std::shared_ptr<CaptureDevice>> devices();
    // The back camera (there always is one).
    static std::shared_ptr<CaptureDevice> defaultDevice();
    // The same from a list in that order: the back camera, else the first; null
    // for an empty list.
    static std::shared_ptr<CaptureDevice> defaultDevice(const std::vector<std::shared_ptr<CaptureDevice>>& devices);

    const std::string& uniqueID() const { return uniqueID_; }
    const std::string& localizedName() const { return localizedName_; }
    CaptureDevicePosition position() const { return position_.load(); }
    void setPosition(CaptureDevicePosition position) { position_.store(position); }  // by the device list

    virtual bool supportsSessionPreset(SessionPreset preset) const = 0;

    // Mode changes need the configuration lock; without it they do nothing.
    bool lockForConfiguration();
    void unlockForConfiguration();
    bool isLockedForConfiguration() const;

    bool isFocusModeSupported(int mode) const { return isModeSupported(CaptureControl::Focus, mode); }
    bool isExposureModeSupported(int mode) const { return isModeSupported(CaptureControl::Exposure, mode); }
    bool isWhiteBalanceModeSupported(int mode) const { return isModeSupported(CaptureControl::WhiteBalance, mode); }
    int focusMode() const { return mode(CaptureControl::Focus); }
    int exposureMode() const { return mode(CaptureControl::Exposure); }
    int whiteBalanceMode() const { return mode(CaptureControl::WhiteBalance); }
    // Each returns whether the mode now holds; unsupported modes are refused.
    bool setFocusMode(int mode) { return setMode(CaptureControl::Focus, mode); }
    bool setExposureMode(int mode) { return setMode(CaptureControl::Exposure, mode); }
    bool setWhiteBalanceMode(int mode) { return setMode(CaptureControl::WhiteBalance, mode); }

    // Starts the camera at width x height pictures (one of the presets; a device
    // that lacks it scales what it has), at most `framesPerSecond`. Null with a
    // reason when it cannot start; gives up soon after `stop` is set, which
    // outlives the source.
    virtual std::unique_ptr<FrameSource> openSource(int width, int height, double framesPerSecond,
                                                    std::shared_ptr<ImageBufferPool> pool,
                                                    const std::atomic<bool>& stop, std::string& failure) = 0;

protected:
    CaptureDevice(std::string uniqueID, std::string localizedName);
    // By default a device holds every mode of all three (it has nothing to turn).
    virtual bool isModeSupported(CaptureControl control, int mode) const;
    virtual bool applyMode(CaptureControl control, int mode);

private:
    int mode(CaptureControl control) const;
    bool setMode(CaptureControl control, int mode);

    std::string uniqueID_, localizedName_;
    std::atomic<CaptureDevicePosition> position_{CaptureDevicePositionUnspecified};
    mutable std::mutex mutex_;
    bool configurationLocked_ = false;
    int modes_[3] = {FocusModeContinuousAutoFocus, ExposureModeContinuousAutoExposure,
                     WhiteBalanceModeContinuousAutoWhiteBalance};
};

}  // namespace platform
