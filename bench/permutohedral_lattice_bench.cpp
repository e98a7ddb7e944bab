/*
 * Times latticeFilter alone on one synthetic tile. Positions and values are built once before the
 * loop, so only the filtering and its output image are measured, and the result is also given per
 * pixel.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "support/synthetic_picture.h"
#include "engine/permutohedral_lattice.h"

// One 128 x 128 tile as the noise filter hands it to the lattice: positions
// (colour / 0.1, x / 4, y / 4) and values (colour, 1), as at 1080 rows with Noise 1.
static void BM_LatticeFilterTile(benchmark::State& state) {
    constexpr int size = 128;
    const std::vector<float> rgb = syntheticPicture(size, size);
    std::vector<float> positions(size * size * 5), values(size * size * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const int i = y * size + x;
            for (int c = 0; c < 3; ++c) {
                // The scaling sets how far apart pixels lie for the filter: a colour of 0.5 lands
                // at 5, and x = 127 at 31.75.
                positions[i * 5 + c] = rgb[i * 3 + c] * (1.0f / 0.1f);
                values[i * 4 + c] = rgb[i * 3 + c];
            }
            positions[i * 5 + 3] = static_cast<float>(x) * 0.25f;
            positions[i * 5 + 4] = static_cast<float>(y) * 0.25f;
            // A constant 1 filtered along with the colours gathers the weight needed to normalise
            // them.
            values[i * 4 + 3] = 1.0f;
        }
    // Strides count floats: 5 to the next pixel, 640 to the next row, 81,920 for the tile.
    const ImageWindow p{size, size, 1, 5, 5, size * 5, size * size * 5, positions.data()};
    const ImageWindow v{size, size, 1, 4, 4, size * 4, size * size * 4, values.data()};
    for (auto _ : state) {
        FloatImage out = latticeFilter(p, p, v, std::vector<float>(5, 1.0f), 4);
        benchmark::DoNotOptimize(out.data);
    }
    state.SetItemsProcessed(state.iterations() * size * size);  // items: pixels
    // kInvert turns pixels per second into time per pixel.
    state.counters["ns_per_pixel"] = benchmark::Counter(static_cast<double>(state.iterations()) * size * size,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LatticeFilterTile)->Unit(benchmark::kMillisecond);
