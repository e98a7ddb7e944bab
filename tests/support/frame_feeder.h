#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

#include "app/capture/video_grabber.h"
#include "platform/capture/capture_session.h"
#include "platform/qt_test_application.h"

namespace testsupport {

// Feeds camera frames to the grabber on a thread of its own, one at a time
// as the camera queue does, as fast as the grabber takes them, until it goes.
// `pick` chooses frame n (what it returns must outlive the feeder); a
// `pause` after each, as between a camera's frames, lets a drain see the
// road idle now and then.
class FrameFeeder {
public:
    using Pick = std::function<const platform::SampleBuffer&(std::uint64_t n)>;

    FrameFeeder(iPhoneVideoGrabber& grabber, platform::VideoDataOutput& output, Pick pick,
                std::chrono::microseconds pause = std::chrono::microseconds::zero())
        : pick_(std::move(pick)), thread_([this, &grabber, &output, pause] {
              for (std::uint64_t n = 0; !stop_.load(); ++n) {
                  grabber.captureOutput(output, pick_(n), *output.connection());
                  fed_.fetch_add(1);
                  if (pause != pause.zero()) std::this_thread::sleep_for(pause);
              }
          }) {}
    ~FrameFeeder() {
        stop_ = true;
        thread_.join();
    }
    FrameFeeder(const FrameFeeder&) = delete;
    FrameFeeder& operator=(const FrameFeeder&) = delete;

    std::uint64_t fed() const { return fed_.load(); }

    // Lets `count` more frames through while the main thread runs its
    // events, and until `also` holds as well.
    bool feed(std::uint64_t count, const std::function<bool()>& also) {
        const std::uint64_t until = fed() + count;
        return runUntil([&] { return fed() >= until && also(); }, 120000);
    }

private:
    const Pick pick_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> fed_{0};
    std::thread thread_;
};

}  // namespace testsupport
