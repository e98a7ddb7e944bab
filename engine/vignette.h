#pragma once
#include <cstdint>

// Darkens a float frame (R, G, B interleaved) in place by the loaded mask of
// the frame's size, at the given strength.
void applyVignette(float* image, std::int32_t width, std::int32_t height, float strength);
