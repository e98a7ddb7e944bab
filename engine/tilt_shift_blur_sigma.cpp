#include "engine/tilt_shift_blur.h"

float tiltShiftRowSigma(std::int32_t y, std::int32_t height, float band, float sigmaMax) {
    const float t = static_cast<float>(y);
    const float h = static_cast<float>(height);
    float f = t >= band ? 0.0f : 1.0f - t / band;
    // Near the bottom edge the bottom rule wins, also where the zones overlap.
    if (t > h - band) f = (t - h) / band + 1.0f;
    return f * sigmaMax;
}
