#pragma once
#include <cstring>

#include "engine/gaussian_coefficients.h"

// Four floats side by side, for both passes' SIMD loops; each lane gets
// exactly the operations of the plain loop. Loads and stores are unaligned.
typedef float Float4 __attribute__((vector_size(16)));

inline Float4 loadFloat4(const float* p) {
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void storeFloat4(float* p, Float4 v) { std::memcpy(p, &v, sizeof v); }

// What one sweep of the recursive Gaussian needs for one sigma: the four
// weights, and the reciprocals that turn the first two partial sums of a
// sweep into weighted means, so that a constant line stays constant at its
// ends.
struct RecursionWeights {
    float B, b1, b2, b3;
    float N1;  // 1 / (B + b1)
    float N2;  // 1 / ((B + b1) + b2)
};

inline RecursionWeights recursionWeightsFor(float sigma) {
    GaussianCoefficients c;
    recursiveGaussianCoefficients(sigma, c);
    return {c.B, c.b1, c.b2, c.b3, 1.0f / (c.B + c.b1), 1.0f / ((c.B + c.b1) + c.b2)};
}
