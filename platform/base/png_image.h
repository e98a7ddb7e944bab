#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A decoded PNG image whose pixel bytes keep the file's own channel layout:
// grey stays one byte a pixel, grey + alpha two, RGB three, RGBA four, so a
// caller that reads the first byte of each pixel reads grey or red. Palette
// images come out as RGB (RGBA with a transparency chunk), 16-bit samples are
// cut to 8 bits and 1-, 2- and 4-bit grey is widened to 8. Rows are packed.
namespace platform {

// The largest image that is decoded at all; a header that claims more is
// refused before anything is allocated for its pixels.
inline constexpr std::uint64_t maxPngPixels = 64'000'000;

struct Bitmap {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bitsPerPixel = 0;
    std::int32_t bytesPerRow = 0;
    std::vector<std::uint8_t> pixels;  // height rows of bytesPerRow bytes
};

class PngImage {
public:
    // nullptr when the file is missing, is not a PNG, is damaged or too large.
    static std::unique_ptr<PngImage> fromFile(const std::string& path);
    static std::unique_ptr<PngImage> fromBytes(const std::uint8_t* data, std::size_t size);

    explicit PngImage(Bitmap bitmap) : bitmap_(std::move(bitmap)) {}
    const Bitmap& bitmap() const { return bitmap_; }

private:
    Bitmap bitmap_;
};

}  // namespace platform
