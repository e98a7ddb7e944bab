/*
 * Applies the per-pixel conversion and finishing steps to a run of pixels, stepping three floats
 * in the working image and four bytes in the packed one.
 */
#include "engine/reference/accumulator_reference.h"

namespace reference {

void convertFrame(float* sum, const std::uint8_t* source, std::size_t pixels, bool adding) {
    for (std::size_t i = 0; i < pixels; ++i) convertPixel(sum + 3 * i, source + 4 * i, adding);
}

void finishFrame(const float* working, std::uint8_t* destination, std::size_t pixels, const FinishSettings& settings) {
    for (std::size_t i = 0; i < pixels; ++i) finishPixel(working + 3 * i, destination + 4 * i, settings);
}

}  // namespace reference
