/*
 * Wraps pixels that stay in the caller's memory and passes them to the release callback at
 * destruction; a refused description returns null without running that callback.
 */
#include "platform/media/pixel_buffer.h"

namespace platform {

std::unique_ptr<PixelBuffer> PixelBuffer::createWithBytes(int width, int height, uint32_t pixelFormat, void* bytes,
                                                          std::size_t bytesPerRow, ReleaseCallback release) {
    if (bytes == nullptr || width <= 0 || height <= 0 || pixelFormat != PixelFormatBGRA) return nullptr;
    // At 4 bytes a pixel, a width of 100 needs rows of at least 400 bytes; longer, padded rows
    // pass.
    if (bytesPerRow < static_cast<std::size_t>(width) * 4) return nullptr;
    std::unique_ptr<PixelBuffer> buffer(new PixelBuffer);
    buffer->width_ = width;
    buffer->height_ = height;
    buffer->pixelFormat_ = pixelFormat;
    buffer->bytes_ = static_cast<uint8_t*>(bytes);
    buffer->bytesPerRow_ = bytesPerRow;
    buffer->release_ = std::move(release);
    return buffer;
}

PixelBuffer::~PixelBuffer() {
    if (release_) release_(bytes_);
}

}  // namespace platform
