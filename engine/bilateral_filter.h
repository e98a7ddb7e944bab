#pragma once
#include <cstdint>

// Removes noise from a float frame (R, G, B interleaved) in place, tile by
// tile, with sigmas chosen by the frame height and the Noise setting.
void denoiseFrame(float* image, std::int32_t width, std::int32_t height);
