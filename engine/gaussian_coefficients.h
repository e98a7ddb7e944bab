#pragma once

// The four weights of the Young-van Vliet recursive Gaussian: the input weight
// B and the weights of the previous three outputs. They sum to 1 within
// single-precision error.
struct GaussianCoefficients {
    float B;
    float b1;
    float b2;
    float b3;
};

// Fills `coefficients` for `sigma`. The scale and the polynomial are formed in
// double precision and each result rounded to single precision, so the same
// sigma always gives the same four floats.
void recursiveGaussianCoefficients(float sigma, GaussianCoefficients& coefficients);
