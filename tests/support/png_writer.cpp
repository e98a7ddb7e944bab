/*
 * Turns packed sample rows into a complete PNG in memory with libpng. encodePng checks the sizes
 * and prepares row pointers and palette, encodeInto makes the libpng calls that can fail by
 * jumping, and appendBytes collects the output. An empty vector means failure.
 */
#include "png_writer.h"

#include <png.h>

#include <csetjmp>
#include <fstream>

namespace pngwriter {
namespace {

// Write callback for libpng. The io pointer is the output vector registered in encodePng, and the
// pieces arrive in file order.
void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Has nothing to do but must be supplied: given a null flush function, libpng uses its default,
// which treats the io pointer as a FILE.
void noFlush(png_structp) {}

// Holds no C++ objects of its own, so a libpng error's jump skips nothing.
bool encodeInto(png_structp png, png_infop info, const PngFormat* format, png_bytepp rows, const png_color* palette,
                int paletteSize) {
    // libpng's default error handling jumps back here, where setjmp then returns nonzero.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, static_cast<png_uint_32>(format->width), static_cast<png_uint_32>(format->height),
                 format->bitDepth, format->colorType, format->interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The palette has to be set before png_write_info, which writes it out.
    if (paletteSize > 0) png_set_PLTE(png, info, palette, paletteSize);
    png_write_info(png, info);
    // Takes the whole picture and makes the Adam7 passes itself, so interlaced output needs no
    // extra loop.
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

std::vector<std::uint8_t> encodePng(const PngFormat& format, const std::vector<std::uint8_t>& rows) {
    std::vector<std::uint8_t> out;
    // The row length is derived from the total, so the bytes must divide evenly among the rows: 12
    // bytes over 4 rows give 3 each, while 10 are refused.
    if (format.width <= 0 || format.height <= 0 || rows.size() % static_cast<std::size_t>(format.height) != 0) return out;
    const std::size_t rowBytes = rows.size() / static_cast<std::size_t>(format.height);
    std::vector<png_bytep> rowPointers(static_cast<std::size_t>(format.height));
    for (std::size_t y = 0; y < rowPointers.size(); ++y)
        rowPointers[y] = const_cast<png_bytep>(rows.data() + y * rowBytes);
    std::vector<png_color> palette;
    // Takes whole triples only: 7 palette bytes give two colours and the last byte is dropped.
    for (std::size_t i = 0; i + 2 < format.palette.size(); i += 3)
        palette.push_back(png_color{format.palette[i], format.palette[i + 1], format.palette[i + 2]});

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return out;
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, appendBytes, noFlush);
    const bool ok = info && encodeInto(png, info, &format, rowPointers.data(), palette.data(),
                                       static_cast<int>(palette.size()));
    png_destroy_write_struct(&png, &info);
    // An error can strike after some bytes were appended, so the partial file is thrown away.
    if (!ok) out.clear();
    return out;
}

std::vector<std::uint8_t> encodeGrey(int width, int height, const std::vector<std::uint8_t>& pixels) {
    PngFormat format;
    format.width = width;
    format.height = height;
    format.colorType = PNG_COLOR_TYPE_GRAY;
    // Relies on PngFormat's default depth of 8, which makes a row exactly width bytes.
    return encodePng(format, pixels);
}

bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open also ends up false here, as writing to a failed stream does nothing.
    return static_cast<bool>(file);
}

}  // namespace pngwriter
