#pragma once
#include <QImage>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "app/capture/main_screen_link.h"
#include "app/recording/frame_writing.h"
#include "settings/pipeline_flags.h"

namespace testsupport {

// The main screen as the frame road sees it, keeping what reaches it. Like the
// controller it forwards updateDestFrame to the frame writing, unless told to
// only note the hand-off (and clear writingBusy, as the writing would).
class FakeMainScreen : public MainScreenLink {
public:
    struct HandOff {
        bool due;
        std::thread::id thread;
    };

    explicit FakeMainScreen(bool forwardUpdates = true) : forward_(forwardUpdates) {}

    std::atomic<int> orientation{3};

    int interfaceOrientation() const override { return orientation.load(); }
    void updateNextFrameText(float seconds) override {
        std::lock_guard lock(mutex_);
        nextFrameTexts_.push_back(seconds);
    }
    void updateFrameTime(std::uint32_t milliseconds) override {
        std::lock_guard lock(mutex_);
        frameTimes_.push_back(milliseconds);
    }
    void updateDestFrame(bool due) override {
        {
            std::lock_guard lock(mutex_);
            handOffs_.push_back({due, std::this_thread::get_id()});
        }
        if (forward_) {
            ::updateDestFrame(due);
        } else {
            pipelineFlags.writingBusy = 0;
        }
    }
    void showProcessedPreview(const QImage& picture) override {
        std::lock_guard lock(mutex_);
        previews_.push_back(picture.copy());  // a copy, so that the preview's own block goes back
    }

    std::vector<HandOff> handOffs() const { return locked(handOffs_); }
    std::vector<float> nextFrameTexts() const { return locked(nextFrameTexts_); }
    std::vector<std::uint32_t> frameTimes() const { return locked(frameTimes_); }
    std::vector<QImage> previews() const { return locked(previews_); }
    std::size_t handOffCount() const { return handOffs().size(); }

private:
    template <typename T>
    T locked(const T& value) const {
        std::lock_guard lock(mutex_);
        return value;
    }

    const bool forward_;
    mutable std::mutex mutex_;
    std::vector<HandOff> handOffs_;
    std::vector<float> nextFrameTexts_;
    std::vector<std::uint32_t> frameTimes_;
    std::vector<QImage> previews_;
};

}  // namespace testsupport
