#include "engine/float_image.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace {

constexpr std::size_t kAlignment = 16;
constexpr std::size_t kSlackFloats = 3;  // covers the at most 12 bytes skipped to align `data`

// width * height * frames * channels, or throws when it cannot be held: a
// negative size, a count whose block size overflows, or packed strides beyond
// 32 bits.
std::size_t sampleCount(std::int32_t width, std::int32_t height, std::int32_t frames, std::int32_t channels) {
    if (width < 0 || height < 0 || frames < 0 || channels < 0) throw std::bad_array_new_length();
    constexpr std::size_t strideLimit = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    std::size_t row = 0, frame = 0, count = 0;
    if (__builtin_mul_overflow(static_cast<std::size_t>(channels), static_cast<std::size_t>(width), &row) ||
        __builtin_mul_overflow(row, static_cast<std::size_t>(height), &frame) ||
        __builtin_mul_overflow(frame, static_cast<std::size_t>(frames), &count) || row > strideLimit ||
        frame > strideLimit || count > std::numeric_limits<std::size_t>::max() / sizeof(float) - kSlackFloats)
        throw std::bad_array_new_length();
    return count;
}

}  // namespace

FloatImage::FloatImage(std::int32_t width_, std::int32_t height_, std::int32_t frames_, std::int32_t channels_,
                       const float* source) {
    allocate(width_, height_, frames_, channels_, source, true);
}

FloatImage::FloatImage(std::int32_t width_, std::int32_t height_, std::int32_t frames_, std::int32_t channels_, Unfilled) {
    allocate(width_, height_, frames_, channels_, nullptr, false);
}

void FloatImage::allocate(std::int32_t width_, std::int32_t height_, std::int32_t frames_, std::int32_t channels_,
                          const float* source, bool fill) {
    const std::size_t count = sampleCount(width_, height_, frames_, channels_);
    std::unique_ptr<float[]> block(new float[count + kSlackFloats]);
    const auto start = reinterpret_cast<std::uintptr_t>(block.get());
    float* aligned = reinterpret_cast<float*>((start + (kAlignment - 1)) & ~static_cast<std::uintptr_t>(kAlignment - 1));
    if (source)
        std::memcpy(aligned, source, count * sizeof(float));
    else if (fill)
        std::fill_n(aligned, count, 0.0f);
    refCount = new std::int32_t(1);  // on failure `block` frees the samples
    memory = block.release();
    data = aligned;
    width = width_;
    height = height_;
    frames = frames_;
    channels = channels_;
    xStride = channels_;
    yStride = channels_ * width_;
    tStride = channels_ * width_ * height_;
}

FloatImage::FloatImage(const FloatImage& other) noexcept : ImageWindow() {
    shareFrom(other);
    if (refCount) ++*refCount;
}

FloatImage& FloatImage::operator=(const FloatImage& other) noexcept {
    // Take the new share before giving up the old one: assigning an image to
    // itself, or to another handle on the same storage, must not free it.
    if (other.refCount) ++*other.refCount;
    release();
    shareFrom(other);
    return *this;
}

FloatImage::~FloatImage() { release(); }

void FloatImage::shareFrom(const FloatImage& other) noexcept {
    width = other.width;
    height = other.height;
    frames = other.frames;
    channels = other.channels;
    xStride = channels;
    yStride = channels * width;
    tStride = channels * width * height;
    data = other.data;
    memory = other.memory;
    refCount = other.refCount;
}

// Leaves the fields as they are: assignment overwrites them next, and they may
// be the very fields being assigned from.
void FloatImage::release() noexcept {
    if (!refCount) return;
    if (--*refCount == 0) {
        delete refCount;
        delete[] memory;
    }
}

ImageWindow subWindow(const ImageWindow& parent, std::int32_t x, std::int32_t y, std::int32_t t,
                      std::int32_t width, std::int32_t height, std::int32_t frames) {
    // Sizes in 64 bits so that an offset near the 32-bit limit cannot wrap.
    const auto cropped = [](std::int32_t size, std::int32_t offset, std::int32_t n) {
        const std::int64_t end = std::min<std::int64_t>(size, static_cast<std::int64_t>(offset) + n);
        const std::int64_t begin = std::max<std::int64_t>(offset, 0);
        return static_cast<std::int32_t>(std::max<std::int64_t>(end - begin, std::numeric_limits<std::int32_t>::min()));
    };
    ImageWindow w;
    w.width = cropped(parent.width, x, width);
    w.height = cropped(parent.height, y, height);
    w.frames = cropped(parent.frames, t, frames);
    w.channels = parent.channels;
    w.xStride = parent.xStride;
    w.yStride = parent.yStride;
    w.tStride = parent.tStride;
    w.data = parent.data + static_cast<std::ptrdiff_t>(std::max(t, 0)) * parent.tStride +
             static_cast<std::ptrdiff_t>(std::max(y, 0)) * parent.yStride +
             static_cast<std::ptrdiff_t>(std::max(x, 0)) * parent.xStride;
    return w;
}
