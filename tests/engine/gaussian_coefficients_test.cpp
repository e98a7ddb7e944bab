/*
 * Checks the weights of a recursive Gaussian filter that are computed from a sigma. One test
 * compares B, b1, b2 and b3 with tabulated figures, including both sides of sigma 2.5, and the
 * other checks their sum and signs over a range of sigmas.
 */
#include "engine/gaussian_coefficients.h"

#include <gtest/gtest.h>

namespace {

struct Expected {
    float sigma;
    float B, b1, b2, b3;
};

// Reference figures of the Young-van Vliet weights; 2.5 is the first sigma
// of the linear scale rule and 2.4999 the last of the square-root rule, which
// do not meet there.
const Expected kExpected[] = {
    {5.0f, 0.026183f, 2.225551f, -1.690706f, 0.438972f},
    {1.0f, 0.541421f, 0.570436f, -0.123131f, 0.011274f},
    {2.5f, 0.159011f, 1.456358f, -0.760221f, 0.144852f},
    {2.4999f, 0.145379f, 1.508192f, -0.812346f, 0.158775f},
    {12.0f, 0.002131f, 2.693737f, -2.429748f, 0.733881f},
};

TEST(RecursiveGaussianCoefficients, MatchReferenceFigures) {
    for (const Expected& e : kExpected) {
        GaussianCoefficients c{};
        recursiveGaussianCoefficients(e.sigma, c);
        EXPECT_NEAR(c.B, e.B, 2e-6f) << "sigma " << e.sigma;
        EXPECT_NEAR(c.b1, e.b1, 2e-6f) << "sigma " << e.sigma;
        EXPECT_NEAR(c.b2, e.b2, 2e-6f) << "sigma " << e.sigma;
        EXPECT_NEAR(c.b3, e.b3, 2e-6f) << "sigma " << e.sigma;
    }
}

TEST(RecursiveGaussianCoefficients, SumToOneWithSignsOfAStableSmoother) {
    for (float sigma : {0.41f, 0.5f, 1.0f, 2.0f, 2.5f, 3.0f, 5.0f, 8.0f, 12.0f, 24.0f}) {
        GaussianCoefficients c{};
        recursiveGaussianCoefficients(sigma, c);
        // The weights must add up to one so that a constant signal v stays v: with the earlier
        // outputs all v, the next is (B + b1 + b2 + b3) * v. At sigma 1 that is 0.541421 +
        // 0.570436 - 0.123131 + 0.011274 = 1.
        EXPECT_NEAR(((c.B + c.b1) + c.b2) + c.b3, 1.0f, 1e-6f) << "sigma " << sigma;
        EXPECT_GT(c.B, 0.0f) << "sigma " << sigma;
        EXPECT_GT(c.b1, 0.0f) << "sigma " << sigma;
        EXPECT_LT(c.b2, 0.0f) << "sigma " << sigma;
        EXPECT_GT(c.b3, 0.0f) << "sigma " << sigma;
    }
}

}  // namespace
