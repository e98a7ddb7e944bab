#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Encodes PNG files for tests and for the tools that make our resources.
namespace pngwriter {

struct PngFormat {
    int width = 0;
    int height = 0;
    int colorType = 0;  // a PNG_COLOR_TYPE_* value
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<std::uint8_t> palette;  // R, G, B triples, for palette images
};

// `rows` holds height packed rows in the PNG's own sample layout (16-bit
// samples big-endian). Returns the file's bytes, or nothing if libpng refused.
std::vector<std::uint8_t> encodePng(const PngFormat& format, const std::vector<std::uint8_t>& rows);

// 8-bit grey, one byte a pixel, rows packed.
std::vector<std::uint8_t> encodeGrey(int width, int height, const std::vector<std::uint8_t>& pixels);

bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace pngwriter
