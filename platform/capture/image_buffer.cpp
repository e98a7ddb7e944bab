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

std::shared_ptr<ImageBuffer> ImageBufferPool::take(int width, int height) {
    std::lock_guard lock(mutex_);
    for (auto& buffer : buffers_) {
        if (buffer.use_count() == 1 && buffer->width() == width && buffer->height() == height) return buffer;
    }
    // Drop buffers of other sizes that nobody holds, and keep the pool small.
    std::erase_if(buffers_, [&](const std::shared_ptr<ImageBuffer>& b) {
        return b.use_count() == 1 && (b->width() != width || b->height() != height);
    });
    auto buffer = std::make_shared<ImageBuffer>(width, height, paddedBytesPerRow(width));
    if (buffers_.size() < 6) buffers_.push_back(buffer);
    return buffer;
}

}  // namespace platform
