#pragma once
#include <cstdint>

// The two tilt-shift blur passes straight down their description, one
// channel of one row or one column at a time, without abort tests: what the
// passes in lanes and threads must match bit for bit.
namespace reference {

void tiltShiftBlurRows(float* image, std::int32_t width, std::int32_t height, float sigmaMax, float band);
void tiltShiftBlurColumns(float* image, std::int32_t width, std::int32_t height, float sigmaMax, float band);

}  // namespace reference
