// Writes the three vignette masks (8-bit grey PNG, one per frame size) into
// the folder given on the command line, normally resources/.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "support/png_writer.h"

namespace {

// Brightness at a point: 1 inside the centre, falling smoothly (zero slope at
// both ends) to `cornerLevel` at the corners. The distance is measured on the
// frame's own proportions, so the bright region follows the frame's shape.
double maskLevel(double x, double y, int width, int height) {
    constexpr double innerRadius = 0.3;  // no darkening inside this
    constexpr double cornerLevel = 0.4;
    const double dx = (x - width / 2.0) / (width / 2.0);
    const double dy = (y - height / 2.0) / (height / 2.0);
    const double r = std::sqrt((dx * dx + dy * dy) / 2.0);  // 1 at the corners
    const double t = std::clamp((r - innerRadius) / (1.0 - innerRadius), 0.0, 1.0);
    const double smooth = t * t * (3.0 - 2.0 * t);
    return 1.0 - (1.0 - cornerLevel) * smooth;
}

std::vector<std::uint8_t> makeMask(int width, int height) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double level = maskLevel(x + 0.5, y + 0.5, width, height);
            pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
                static_cast<std::uint8_t>(std::lround(level * 255.0));
        }
    }
    return pixels;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    struct Mask {
        const char* name;
        int width, height;
    };
    const Mask masks[] = {{"vignette", 640, 480}, {"vignette_hd", 1280, 720}, {"vignette_fullhd", 1920, 1080}};
    for (const Mask& mask : masks) {
        const std::string path = std::string(argv[1]) + "/" + mask.name + ".png";
        const auto bytes = pngwriter::encodeGrey(mask.width, mask.height, makeMask(mask.width, mask.height));
        if (bytes.empty() || !pngwriter::writeFile(path, bytes)) {
            std::fprintf(stderr, "could not write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s %dx%d\n", path.c_str(), mask.width, mask.height);
    }
    return 0;
}
