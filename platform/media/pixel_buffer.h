#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

// Pixel format codes are four-character codes, as the camera and writer use them.
inline constexpr uint32_t PixelFormatBGRA = 1111970369;  // 'BGRA': bytes B, G, R, A

// A pixel buffer over bytes that somebody else owns. Nothing is copied; the
// release callback runs once, when the buffer is destroyed, so the owner knows
// the bytes are no longer read.
class PixelBuffer {
public:
    using ReleaseCallback = std::function<void(void* bytes)>;

    // Null when the description does not fit the bytes: no bytes, a size that
    // is not positive, a format other than BGRA, or rows shorter than width × 4.
    static std::unique_ptr<PixelBuffer> createWithBytes(int width, int height, uint32_t pixelFormat,
                                                        void* bytes, std::size_t bytesPerRow,
                                                        ReleaseCallback release = {});
    ~PixelBuffer();
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    uint32_t pixelFormat() const { return pixelFormat_; }
    std::size_t bytesPerRow() const { return bytesPerRow_; }
    const uint8_t* baseAddress() const { return bytes_; }

private:
    PixelBuffer() = default;
    int width_ = 0;
    int height_ = 0;
    uint32_t pixelFormat_ = 0;
    uint8_t* bytes_ = nullptr;
    std::size_t bytesPerRow_ = 0;
    ReleaseCallback release_;
};

}  // namespace platform
