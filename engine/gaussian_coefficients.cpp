/*
 * Derives the recursive blur's weights from sigma: sigma gives the scale q, and polynomials in q,
 * divided by their common b0, give the three feedback weights.
 */
#include "engine/gaussian_coefficients.h"

#include <cmath>

void recursiveGaussianCoefficients(float sigma, GaussianCoefficients& coefficients) {
    float q;
    if (sigma >= 2.5f) {
        q = static_cast<float>(0.98711 * static_cast<double>(sigma) - 0.9633);
    } else {
        // With sigma below 2.5, t stays above 0.327, so the root is real.
        const float t = static_cast<float>(1.0 - 0.26891 * static_cast<double>(sigma));
        const float s = std::sqrt(t);
        q = static_cast<float>(3.97156 - 4.14554 * static_cast<double>(s));
    }
    const double qd = q;
    const double q2 = qd * qd;
    const double q3 = q2 * qd;
    const double b0 = static_cast<float>(1.57825 + 2.44413 * qd + 1.4281 * q2 + 0.422205 * q3);

    coefficients.b1 = static_cast<float>((2.44413 * qd + 2.85619 * q2 + 1.26661 * q3) / b0);
    coefficients.b2 = static_cast<float>(-(1.4281 * q2 + 1.26661 * q3) / b0);
    coefficients.b3 = static_cast<float>(0.422205 * q3 / b0);
    // Taken as the remainder to 1, so that a flat area keeps its value.
    coefficients.B = 1.0f - ((coefficients.b1 + coefficients.b2) + coefficients.b3);
}
