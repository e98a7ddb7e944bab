/*
 * Cuts the frame into square tiles and runs the bilateral filter on each through a window onto the
 * frame's own memory, so no tile is copied out or back by hand. The frame height and noise level
 * fix one pair of sigmas for all tiles.
 */
#include "engine/denoise_frame.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "engine/bilateral_filter.h"
#include "engine/thread_pool.h"

namespace {

constexpr std::int32_t kTileSize = 128;

}  // namespace

// Heights are matched exactly, so any other than 1080 or 720 gets the smallest sigmas. Noise 2 at
// 1080 gives a colour sigma of 0.2; noise 0 gives 0, at which bilateralFilter returns with the
// image unchanged.
DenoiseSigmas denoiseSigmas(std::int32_t height, float noise) {
    float spatial = 2.0f, colourFactor = 0.05f;
    if (height == 1080) {
        spatial = 4.0f;
        colourFactor = 0.1f;
    } else if (height == 720) {
        spatial = 3.0f;
        colourFactor = 0.075f;
    }
    return {spatial, noise * colourFactor};
}

void denoiseFrame(float* image, const DenoisePass& pass) {
    const std::int32_t width = pass.width, height = pass.height;
    if (height < 1 || width < 1) return;
    // Row strides are 32-bit in a window.
    if (width > std::numeric_limits<std::int32_t>::max() / 3) return;
    const DenoiseSigmas sigmas = denoiseSigmas(height, pass.noise);

    // Rounds up so a partial tile counts: 1920x1080 gives 15 columns and 9 rows.
    const std::size_t columns = (static_cast<std::size_t>(width) + kTileSize - 1) / kTileSize;
    const std::size_t rows = (static_cast<std::size_t>(height) + kTileSize - 1) / kTileSize;
    // Tiles do not overlap and each is filtered on its own, so running them
    // in parallel gives the same frame as running them in order.
    engine::parallelFor(rows * columns, 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t tile = begin; tile < end; ++tile) {
            if (abortSet(pass.abort)) return;
            // With 15 columns, tile 17 lies in row 1, column 2: top 128, left 256.
            const auto top = static_cast<std::int32_t>(tile / columns) * kTileSize;
            const auto left = static_cast<std::int32_t>(tile % columns) * kTileSize;
            ImageWindow window;
            window.width = std::min(kTileSize, width - left);
            window.height = std::min(kTileSize, height - top);
            window.frames = 1;
            window.channels = 3;
            window.xStride = 3;
            // The stride of the whole frame, not of the tile, so the next row skips the
            // neighbouring tiles.
            window.yStride = 3 * width;
            window.tStride = 0;  // one frame
            window.data = image + (static_cast<std::ptrdiff_t>(top) * width + left) * 3;
            bilateralFilter(window, window, sigmas.spatial, sigmas.spatial, 0.0f, sigmas.colour, 4);
            if (abortSet(pass.abort)) return;
        }
    });
}
