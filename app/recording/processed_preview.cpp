/*
 * Reduces a finished frame to a small picture and carries it from the frame writing's thread to
 * the main thread. subsampleProcessedPreview fills a pixel block taken from a shared pool,
 * postProcessedPreview parks the picture in a single slot and queues updateProcessedPreview, which
 * empties the slot and shows the picture. Pool and slot have a mutex each; letting go of a picture
 * can lock the pool's, so that happens outside the slot's lock.
 */
#include "app/recording/processed_preview.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "app/capture/frame_buffers.h"
#include "app/capture/main_screen_link.h"
#include "platform/base/serial_queue.h"
#include "platform/shell/main_thread.h"
#include "platform/ui/image_view.h"
#include "settings/capture_settings.h"
#include "settings/pipeline_flags.h"

namespace {

// The preview's pixel blocks: one is filled while another may still be on
// show, so a block comes back only when its last picture is gone.
struct PreviewBlocks {
    std::mutex mutex;
    std::size_t words = 0;  // pixel count of the blocks in use
    std::vector<std::unique_ptr<std::uint32_t[]>> spare;
    std::size_t allocations = 0;
};

// Kept to the end of the process: a picture may be let go of after statics.
PreviewBlocks& blocks() {
    static auto* instance = new PreviewBlocks;
    return *instance;
}

// Reuses a spare only if the pixel count matches; a new count empties the pool first. 1920x1080 at
// step 6 and 1280x720 at step 4 both need 320 x 180 = 57600 words, so a change between them keeps
// the spares, while 640x480 at step 2 needs 76800.
std::unique_ptr<std::uint32_t[]> takeBlock(std::size_t words) {
    PreviewBlocks& b = blocks();
    bool replaced = false;
    {
        std::lock_guard lock(b.mutex);
        if (b.words == words && !b.spare.empty()) {
            auto block = std::move(b.spare.back());
            b.spare.pop_back();
            return block;
        }
        if (b.words != words) {
            b.spare.clear();
            b.words = words;
            replaced = true;
        }
        ++b.allocations;
    }
    if (replaced) platform::sleepForSeconds(0.001);
    // The words stay uninitialised because the subsampling writes each of them before the picture
    // is made.
    return std::make_unique_for_overwrite<std::uint32_t[]>(words);
}

void giveBackBlock(std::uint32_t* block, std::size_t words) {
    // Declared before the lock, so a block that is not kept (another size, or four spares already
    // there) is freed after the mutex is released.
    std::unique_ptr<std::uint32_t[]> owned(block);
    PreviewBlocks& b = blocks();
    std::lock_guard lock(b.mutex);
    if (words == b.words && b.spare.size() < 4) b.spare.push_back(std::move(owned));
}

// Where the newest picture waits for the main thread.
struct WaitingPreview {
    std::mutex mutex;
    QImage picture;
};

WaitingPreview& waiting() {
    static auto* instance = new WaitingPreview;
    return *instance;
}

QImage takeWaitingPicture() {
    WaitingPreview& w = waiting();
    std::lock_guard lock(w.mutex);
    return std::exchange(w.picture, QImage());
}

}  // namespace

int previewStep(bool isFullHD, bool isHD) { return isFullHD ? 6 : isHD ? 4 : 2; }

QImage subsampleProcessedPreview(const FrameBuffer& frame, int step) {
    if (step <= 0) return {};
    const int cols = frame.width / step;
    const int rows = frame.height / step;
    if (cols <= 0 || rows <= 0) return {};
    const std::size_t words = static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows);
    auto block = takeBlock(words);
    const std::uint8_t* pixels = frame.bytes();
    const std::size_t rowBytes = static_cast<std::size_t>(frame.width) * 4;
    for (int j = 0; j < rows; ++j) {
        const std::uint8_t* row = pixels + static_cast<std::size_t>(j) * static_cast<std::size_t>(step) * rowBytes;
        std::uint32_t* out = block.get() + static_cast<std::size_t>(j) * static_cast<std::size_t>(cols);
        // Both divisions round down, so i x step and j x step stay inside the frame and leftover
        // columns or rows are skipped. Rows are taken as width x 4 bytes without padding.
        for (int i = 0; i < cols; ++i) std::memcpy(out + i, row + static_cast<std::size_t>(i) * step * 4, 4);
    }
    // From here the picture's release gives the block back.
    std::uint32_t* raw = block.release();
    try {
        return platform::imageFromBgraPixels(reinterpret_cast<unsigned char*>(raw), cols, rows, cols * 4,
                                             [raw, words] { giveBackBlock(raw, words); });
    } catch (...) {
        delete[] raw;  // the release was never registered
        throw;
    }
}

void postProcessedPreview(QImage picture) {
    QImage dropped;  // let go of outside the lock
    {
        WaitingPreview& w = waiting();
        std::lock_guard lock(w.mutex);
        dropped = std::exchange(w.picture, std::move(picture));
    }
    platform::dispatchToMainThread([] { updateProcessedPreview(); });
}

void updateProcessedPreview() {
    const QImage picture = takeWaitingPicture();
    // Two posts before the main thread runs queue two calls but leave one picture: the first call
    // takes it, the second finds the slot empty and ends here.
    if (picture.isNull()) return;
    // Tested after the picture was taken, so one that may not be shown is discarded and cannot
    // turn up later.
    if (captureSettings.isPreview == 0 || pipelineFlags.abortRequested.load() != 0 ||
        pipelineFlags.reconfiguring.load() != 0 || !destBuffer)
        return;
    if (MainScreenLink* link = mainViewController.load()) link->showProcessedPreview(picture);
}

std::size_t previewBlockWords() {
    PreviewBlocks& b = blocks();
    std::lock_guard lock(b.mutex);
    return b.words;
}

std::size_t previewBlockAllocations() {
    PreviewBlocks& b = blocks();
    std::lock_guard lock(b.mutex);
    return b.allocations;
}
