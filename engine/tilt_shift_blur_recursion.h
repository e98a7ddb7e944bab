#pragma once
#include "engine/gaussian_coefficients.h"
#include "engine/simd_lanes.h"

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
