#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

// Rows of camera pictures are padded past the 64-byte boundary, as a camera's
// own buffers often are, so that every reader honours bytesPerRow.
int paddedBytesPerRow(int width);

// One camera picture of 32-bit B, G, R, A pixels (alpha 255), rows
// bytesPerRow() apart. Readers lock the base address, read, and unlock; the
// address is null while the buffer is not locked.
class ImageBuffer {
public:
    ImageBuffer(int width, int height, int bytesPerRow);
    ImageBuffer(const ImageBuffer&) = delete;
    ImageBuffer& operator=(const ImageBuffer&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    int bytesPerRow() const { return bytesPerRow_; }

    void lockBaseAddress() const { locks_.fetch_add(1); }
    void unlockBaseAddress() const;
    bool isLocked() const { return locks_.load() > 0; }
    const uint8_t* baseAddress() const { return isLocked() ? bytes_.data() : nullptr; }

    // For the camera that fills the buffer before anyone else sees it.
    uint8_t* mutableBytes() { return bytes_.data(); }
    uint8_t* row(int y) { return bytes_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(bytesPerRow_); }

private:
    int width_, height_, bytesPerRow_;
    std::vector<uint8_t> bytes_;
    mutable std::atomic<int> locks_{0};
};

// Reuses buffers that nobody holds any more, so that a running camera does not
// allocate a new picture for every frame. A buffer goes back to the pool from
// the deleter of its shared pointer, when its last holder lets go of it, so
// whatever any holder did with it happens before the pool hands it out again;
// the one who takes it has it to itself until it passes it on. Safe from any
// thread; buffers may outlive the pool.
class ImageBufferPool {
public:
    static constexpr std::size_t kKeptIdle = 6;

    ImageBufferPool();
    std::shared_ptr<ImageBuffer> take(int width, int height);
    std::size_t idleCount() const;  // buffers back in the pool, waiting to be taken

private:
    struct Idle;
    struct GiveBack;
    std::shared_ptr<Idle> idle_;
};

// What the video output hands its delegate for one frame.
class SampleBuffer {
public:
    SampleBuffer(std::shared_ptr<ImageBuffer> image, double presentationTime, uint64_t frameNumber)
        : image_(std::move(image)), presentationTime_(presentationTime), frameNumber_(frameNumber) {}

    ImageBuffer* imageBuffer() const { return image_.get(); }
    std::shared_ptr<ImageBuffer> retainedImageBuffer() const { return image_; }
    // Seconds since the session started running.
    double presentationTime() const { return presentationTime_; }
    // Counts every frame the camera produced in this run, delivered or not.
    uint64_t frameNumber() const { return frameNumber_; }

private:
    std::shared_ptr<ImageBuffer> image_;
    double presentationTime_;
    uint64_t frameNumber_;
};

}  // namespace platform
