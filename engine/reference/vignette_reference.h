#pragma once
#include <cstdint>

struct VignetteMask;

// The darkening straight down its description, pixel by pixel in memory
// order, without abort tests: what the pass in threads must match bit for bit.
namespace reference {

void applyVignette(float* image, const VignetteMask& mask, std::int32_t width, std::int32_t height, float strength);

}  // namespace reference
