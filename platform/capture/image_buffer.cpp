#include "platform/capture/image_buffer.h"

#include <cassert>
#include <stdexcept>

namespace platform {

int paddedBytesPerRow(int width) { return (width * 4 + 63) / 64 * 64 + 64; }

ImageBuffer::ImageBuffer(int width, int height, int bytesPerRow)
    : width_(width), height_(height), bytesPerRow_(bytesPerRow) {
    if (width <= 0 || height <= 0 || bytesPerRow < width * 4) throw std::invalid_argument("bad image buffer size");
    bytes_.resize(static_cast<std::size_t>(bytesPerRow) * static_cast<std::size_t>(height));
    // Every pixel opaque, padding included, so that nothing uninitialised leaks.
    for (std::size_t i = 3; i < bytes_.size(); i += 4) bytes_[i] = 255;
}

void ImageBuffer::unlockBaseAddress() const {
    const int before = locks_.fetch_sub(1);
    assert(before > 0);
    if (before <= 0) locks_.fetch_add(1);  // an unbalanced unlock leaves it unlocked
}

// The buffers nobody holds, all of the size last asked for.
struct ImageBufferPool::Idle {
    std::mutex mutex;
    std::vector<std::unique_ptr<ImageBuffer>> buffers;  // capacity kKeptIdle, never grown
    int width = 0, height = 0;
};

// Runs once the last holder has let go.
struct ImageBufferPool::GiveBack {
    std::weak_ptr<Idle> pool;
    void operator()(ImageBuffer* buffer) const noexcept {
        std::unique_ptr<ImageBuffer> owned(buffer);
        const std::shared_ptr<Idle> idle = pool.lock();
        if (!idle) return;
        std::lock_guard lock(idle->mutex);
        if (idle->buffers.size() < kKeptIdle && buffer->width() == idle->width && buffer->height() == idle->height)
            idle->buffers.push_back(std::move(owned));
    }
};

ImageBufferPool::ImageBufferPool() : idle_(std::make_shared<Idle>()) { idle_->buffers.reserve(kKeptIdle); }

std::shared_ptr<ImageBuffer> ImageBufferPool::take(int width, int height) {
    std::unique_ptr<ImageBuffer> buffer;
    {
        std::lock_guard lock(idle_->mutex);
        if (width != idle_->width || height != idle_->height) {
            idle_->buffers.clear();  // another size from now on
            idle_->width = width;
            idle_->height = height;
        } else if (!idle_->buffers.empty()) {
            buffer = std::move(idle_->buffers.back());
            idle_->buffers.pop_back();
        }
    }
    if (!buffer) buffer = std::make_unique<ImageBuffer>(width, height, paddedBytesPerRow(width));
    // Should the shared pointer's own allocation fail, it hands the buffer to the deleter.
    return std::shared_ptr<ImageBuffer>(buffer.release(), GiveBack{idle_});
}

std::size_t ImageBufferPool::idleCount() const {
    std::lock_guard lock(idle_->mutex);
    return idle_->buffers.size();
}

}  // namespace platform
