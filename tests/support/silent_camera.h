/*
 * Provides a capture device that can be opened and run but never yields a picture. The device
 * answers preset questions from a fixed set and hands out a source whose next() blocks until the
 * stop flag ends the wait. The preset sets at the end are ready-made constructor arguments.
 */
#pragma once
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/capture/capture_device.h"
#include "platform/capture/frame_source.h"

namespace testsupport {

// A camera with the position and presets it is given that delivers no
// picture, so that a test feeds the grabber's frames itself, one at a time.
class SilentCamera : public platform::CaptureDevice {
public:
    // The one name fills both of the base's string arguments.
    SilentCamera(std::string name, platform::CaptureDevicePosition position, std::set<platform::SessionPreset> presets)
        : CaptureDevice(name, name), presets_(std::move(presets)) {
        setPosition(position);
    }

    bool supportsSessionPreset(platform::SessionPreset preset) const override { return presets_.count(preset) != 0; }

    // Ignores the requested size, rate and pool: each call succeeds with a new source, which gets
    // its stop flag later through next().
    std::unique_ptr<platform::FrameSource> openSource(int, int, double, std::shared_ptr<platform::ImageBufferPool>,
                                                      const std::atomic<bool>&, std::string&) override {
        return std::make_unique<Source>();
    }

private:
    struct Source : platform::FrameSource {
        Result next(std::shared_ptr<platform::ImageBuffer>&, const std::atomic<bool>& stop, std::string&) override {
            // The condition does all the waiting, in naps of 50 ms, so the body stays empty. The
            // loop ends when a nap reports that it was stopped.
            while (platform::sleepUntilUnlessStopped(platform::steadySeconds() + 0.05, stop)) {
            }
            return Result::Stopped;
        }
    };
    std::set<platform::SessionPreset> presets_;
};

inline const std::set<platform::SessionPreset> kVgaOnly{platform::SessionPreset::Preset640x480};
inline const std::set<platform::SessionPreset> kAllPresets{platform::SessionPreset::Preset640x480,
                                                           platform::SessionPreset::Preset1280x720,
                                                           platform::SessionPreset::Preset1920x1080};

}  // namespace testsupport
