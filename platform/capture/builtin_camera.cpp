/*
 * Supplies a camera that needs no hardware: opening it yields a frame source that waits for its
 * next beat, takes a buffer from the pool and has the scene paint itself there. The device keeps
 * the scene for the last size asked for and shares it read-only with its sources, so a running
 * source still holds its own scene after the device has gone on to another size.
 */
#include "platform/capture/builtin_camera.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/capture/builtin_scene.h"
#include "platform/capture/capture_device.h"

namespace platform {
namespace {

class BuiltInSource : public FrameSource {
public:
    BuiltInSource(std::shared_ptr<const BuiltInScene> scene, int width, int height, double framesPerSecond,
                  std::shared_ptr<ImageBufferPool> pool)
        : scene_(std::move(scene)), width_(width), height_(height), period_(1.0 / framesPerSecond),
          pool_(std::move(pool)), start_(steadySeconds()) {}

    Result next(std::shared_ptr<ImageBuffer>& frame, const std::atomic<bool>& stop, std::string&) override {
        // Frames on a fixed beat; a late one skips to the next beat, never bunches up.
        const double now = steadySeconds();
        // At a period of 0.04 s, a call 0.13 s after the start gives floor(3.25) + 1 = beat 4, due
        // at 0.16 s. The maximum with next_ keeps a beat from coming twice when rounding puts the
        // clock just short of the beat already delivered.
        const double beat = std::max(std::floor((now - start_) / period_) + 1, static_cast<double>(next_));
        next_ = static_cast<long>(beat) + 1;
        const double due = start_ + beat * period_;
        if (!sleepUntilUnlessStopped(due, stop)) return Result::Stopped;
        frame = pool_->take(width_, height_);
        // The scene is drawn for the due time and not for the moment of waking, so uneven wake-ups
        // don't make the motion jerk.
        scene_->draw(due - start_, frame->mutableBytes(), frame->bytesPerRow());
        return Result::Frame;
    }

private:
    std::shared_ptr<const BuiltInScene> scene_;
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
        return std::make_unique<BuiltInSource>(scene(width, height), width, height, framesPerSecond, std::move(pool));
    }

private:
    // The background takes a while to draw; a restart at the same size reuses it.
    std::shared_ptr<const BuiltInScene> scene(int width, int height) {
        std::lock_guard lock(mutex_);
        if (!scene_ || sceneWidth_ != width || sceneHeight_ != height) {
            scene_ = std::make_shared<const BuiltInScene>(width, height);
            sceneWidth_ = width;
            sceneHeight_ = height;
        }
        return scene_;
    }

    std::mutex mutex_;
    std::shared_ptr<const BuiltInScene> scene_;
    int sceneWidth_ = 0, sceneHeight_ = 0;
};

}  // namespace

std::shared_ptr<CaptureDevice> makeBuiltInCamera() { return std::make_shared<BuiltInCamera>(); }

}  // namespace platform
