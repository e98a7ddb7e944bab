#pragma once
#include <cstddef>
#include <cstdint>

// A view of a rectangle of float samples with any number of channels and
// frames. Owns nothing: what it views must outlive it.
// Channel c of pixel (x, y) in frame t is data[t * tStride + y * yStride + x * xStride + c].
struct ImageWindow {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t frames = 0;
    std::int32_t channels = 0;
    std::int32_t xStride = 0;
    std::int32_t yStride = 0;
    std::int32_t tStride = 0;
    float* data = nullptr;
};

// A window over packed, 16-byte aligned storage of its own. Copies are handles
// on the same samples and share a plain (non-atomic) counter, so all handles
// on one storage must stay on one thread. The default image is the empty one:
// every field zero, no storage, no counter.
struct FloatImage : ImageWindow {
    float* memory = nullptr;         // the allocated block; data lies 0 to 12 bytes after it
    std::int32_t* refCount = nullptr;

    FloatImage() = default;
    // Copies width * height * frames * channels floats from `source` (packed,
    // channel fastest), or zero-fills without one. Throws std::bad_alloc for a
    // size that cannot be represented or allocated, and then holds nothing.
    FloatImage(std::int32_t width, std::int32_t height, std::int32_t frames, std::int32_t channels,
               const float* source = nullptr);
    // The same with the samples left as they come, for an image whose every
    // sample is written before it is read.
    struct Unfilled {};
    FloatImage(std::int32_t width, std::int32_t height, std::int32_t frames, std::int32_t channels, Unfilled);
    FloatImage(const FloatImage& other) noexcept;
    FloatImage& operator=(const FloatImage& other) noexcept;
    ~FloatImage();

private:
    void allocate(std::int32_t width, std::int32_t height, std::int32_t frames, std::int32_t channels,
                  const float* source, bool fill);
    void shareFrom(const FloatImage& other) noexcept;
    void release() noexcept;
};

// Crops a window out of `parent`. On each axis the crop [o, o + n) is cut to
// the parent's [0, size); a crop that misses the parent has a size of zero or
// less and must not be read.
ImageWindow subWindow(const ImageWindow& parent, std::int32_t x, std::int32_t y, std::int32_t t,
                      std::int32_t width, std::int32_t height, std::int32_t frames);

// Pixel (x, y) of frame t, stepping along a row by `channels` floats as the
// filters do (xStride equals channels in every window they are given).
inline float* pixelAt(const ImageWindow& w, std::int32_t x, std::int32_t y, std::int32_t t) {
    return w.data + static_cast<std::ptrdiff_t>(t) * w.tStride + static_cast<std::ptrdiff_t>(y) * w.yStride +
           static_cast<std::ptrdiff_t>(x) * w.channels;
}

// Calls visit(x, y, t) for every pixel of `w`: frames outermost, x innermost.
template <typename Visit>
void forEachPixel(const ImageWindow& w, Visit&& visit) {
    for (std::int32_t t = 0; t < w.frames; ++t)
        for (std::int32_t y = 0; y < w.height; ++y)
            for (std::int32_t x = 0; x < w.width; ++x) visit(x, y, t);
}
