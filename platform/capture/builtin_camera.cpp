#include "platform/capture/builtin_camera.h"

#include <algorithm>
#include <cmath>

#include "platform/capture/builtin_scene.h"
#include "platform/capture/capture_device.h"

namespace platform {
namespace {

class BuiltInSource : public FrameSource {
public:
    BuiltInSource(int width, int height, double framesPerSecond, std::shared_ptr<ImageBufferPool> pool)
        : scene_(width, height), width_(width), height_(height), period_(1.0 / framesPerSecond),
          pool_(std::move(pool)), start_(steadySeconds()) {}

    Result next(std::shared_ptr<ImageBuffer>& frame, const std::atomic<bool>& stop, std::string&) override {
        // Frames on a fixed beat; a late one skips to the next beat, never bunches up.
        const double now = steadySeconds();
        const double beat = std::max(std::floor((now - start_) / period_) + 1, static_cast<double>(next_));
        next_ = static_cast<long>(beat) + 1;
        const double due = start_ + beat * period_;
        if (!sleepUntilUnlessStopped(due, stop)) return Result::Stopped;
        frame = pool_->take(width_, height_);
        scene_.draw(due - start_, frame->mutableBytes(), frame->bytesPerRow());
        return Result::Frame;
    }

private:
    BuiltInScene scene_;
    int width_, height_;
    double period_;
    std::shared_ptr<ImageBufferPool> pool_;
    double start_;
    long next_ = 0;
};

class BuiltInCamera : public CaptureDevice {
public:
    BuiltInCamera() : CaptureDevice("builtin", "Built-in camera") {}

    bool supportsSessionPreset(SessionPreset) const override { return true; }

    std::unique_ptr<FrameSource> openSource(int width, int height, double framesPerSecond,
                                            std::shared_ptr<ImageBufferPool> pool, const std::atomic<bool>&,
                                            std::string&) override {
        return std::make_unique<BuiltInSource>(width, height, framesPerSecond, std::move(pool));
    }
};

}  // namespace

std::shared_ptr<CaptureDevice> makeBuiltInCamera() { return std::make_shared<BuiltInCamera>(); }

}  // namespace platform
