/*
 * Decodes a PNG from a file or a memory block into one packed pixel buffer. Both entry points fill
 * a Source and hand it to the same decoder, which checks the signature, reads the header and fixes
 * the output layout, allocates the pixels, then reads the rows. That order matters, since each
 * stage continues from the source position and libpng state left by the one before. libpng errors
 * jump back to the stage that is running, which reports false, and the decoder then frees the
 * libpng structs and returns null.
 */
#include "platform/base/png_image.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace platform {
namespace {

// Where libpng's bytes come from: an open file or a block of memory.
struct Source {
    std::FILE* file = nullptr;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t offset = 0;
};

void readFromSource(png_structp png, png_bytep out, png_size_t length) {
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    if (source->file) {
        // png_error does not return: it ends in failDecoding, which jumps to the setjmp of the
        // running stage.
        if (std::fread(out, 1, length, source->file) != length) png_error(png, "file ends early");
        return;
    }
    // Offset never passes size, so the subtraction can't wrap, as offset + length could.
    if (length > source->size - source->offset) png_error(png, "data ends early");
    std::memcpy(out, source->data + source->offset, length);
    source->offset += length;
}

void ignoreWarning(png_structp, png_const_charp) {}
void failDecoding(png_structp png, png_const_charp) { png_longjmp(png, 1); }

struct Layout {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int channels = 0;
    png_size_t bytesPerRow = 0;
};

// The functions that call setjmp hold no C++ objects, so the jump back from a
// libpng error skips no destructor.
bool readLayout(png_structp png, png_infop info, Layout* layout) {
    // Each stage sets its own jump target, because a target set in a function that has returned
    // must not be jumped to.
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    int bitDepth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, info, &layout->width, &layout->height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    // The product needs 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass the test.
    if (static_cast<std::uint64_t>(layout->width) * layout->height > maxPngPixels) return false;
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (bitDepth == 16) png_set_strip_16(png);
    if (interlace != PNG_INTERLACE_NONE) png_set_interlace_handling(png);
    // Applies the conversions requested above to info, so the channel count and row size read next
    // describe the output rather than the file.
    png_read_update_info(png, info);
    layout->channels = png_get_channels(png, info);
    layout->bytesPerRow = png_get_rowbytes(png, info);
    // Holds when each sample is one byte: 100 RGB pixels must give 300 bytes a row.
    return layout->bytesPerRow == static_cast<png_size_t>(layout->width) * static_cast<png_size_t>(layout->channels);
}

bool readSignature(png_structp png) {
    png_byte signature[8];
    if (setjmp(png_jmpbuf(png))) return false;
    readFromSource(png, signature, sizeof signature);
    if (png_sig_cmp(signature, 0, sizeof signature) != 0) return false;
    // The eight bytes are already consumed, so libpng must be told not to expect them again.
    png_set_sig_bytes(png, sizeof signature);
    return true;
}

bool readPixels(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    return true;
}

std::unique_ptr<PngImage> decode(Source& source) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, failDecoding, ignoreWarning);
    if (!png) return nullptr;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return nullptr;
    }
    png_set_read_fn(png, &source, readFromSource);
    png_set_user_limits(png, 1u << 16, 1u << 16);
    png_set_chunk_cache_max(png, 1000);
    png_set_chunk_malloc_max(png, 8u << 20);

    Layout layout;
    bool ok = readSignature(png) && readLayout(png, info, &layout);
    Bitmap bitmap;
    std::vector<png_bytep> rows;
    if (ok) {
        bitmap.width = static_cast<std::int32_t>(layout.width);
        bitmap.height = static_cast<std::int32_t>(layout.height);
        bitmap.bitsPerPixel = layout.channels * 8;
        bitmap.bytesPerRow = static_cast<std::int32_t>(layout.bytesPerRow);
        bitmap.pixels.resize(layout.bytesPerRow * layout.height);
        rows.resize(layout.height);
        // Rows point into the one pixel block, row 2 of 300-byte rows at byte 600, so pixels must
        // not be resized until reading is done.
        for (png_uint_32 y = 0; y < layout.height; ++y) rows[y] = bitmap.pixels.data() + y * layout.bytesPerRow;
        ok = readPixels(png, rows.data());
    }
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) return nullptr;
    return std::make_unique<PngImage>(std::move(bitmap));
}

}  // namespace

std::unique_ptr<PngImage> PngImage::fromBytes(const std::uint8_t* data, std::size_t size) {
    if (!data) return nullptr;
    Source source;
    source.data = data;
    source.size = size;
    return decode(source);
}

std::unique_ptr<PngImage> PngImage::fromFile(const std::string& path) {
    if (path.empty()) return nullptr;
    Source source;
    source.file = std::fopen(path.c_str(), "rb");
    if (!source.file) return nullptr;
    auto image = decode(source);
    std::fclose(source.file);
    return image;
}

}  // namespace platform
