#pragma once
#include <cstdint>

// The tilt-shift blur: a recursive Gaussian over a float frame (R, G, B
// interleaved) whose sigma falls from sigmaMax at the top and bottom edges to
// nothing inside the sharp band. Both passes filter in place.
void tiltShiftBlurRows(float* image, std::int32_t width, std::int32_t height, float sigmaMax);
void tiltShiftBlurColumns(float* image, std::int32_t width, std::int32_t height, float sigmaMax);
