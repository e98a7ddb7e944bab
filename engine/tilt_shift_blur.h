#pragma once
#include <cstdint>

#include "engine/abort_flag.h"
#include "engine/gaussian_coefficients.h"

// The tilt-shift blur: a recursive Gaussian over a float frame (R, G, B
// interleaved) whose sigma falls from sigmaMax at the top and bottom edges to
// nothing inside the sharp band. Both passes filter in place.

// A row whose sigma is not above this is left as it is.
inline constexpr float minBlurSigma = 0.4f;

// The sigma of row y of a frame `height` rows tall for a band of `band` rows:
// sigmaMax at the edges, falling linearly to 0 at `band` rows in from them.
float tiltShiftRowSigma(std::int32_t y, std::int32_t height, float band, float sigmaMax);

// What one pass needs to know of the frame in hand.
struct TiltShiftBlurPass {
    std::int32_t width;
    std::int32_t height;
    float sigmaMax;  // the sigma at the top and bottom edges
    float band;      // the depth of each blurred zone in rows
    const AbortFlag& abort;
};

// Horizontal pass: every row whose sigma is above minBlurSigma is filtered
// forward and backward. Returns early, leaving later rows unfiltered, once
// the abort flag is seen set.
void tiltShiftBlurRows(float* image, const TiltShiftBlurPass& pass);

// Vertical pass: walks the frame row by row, forward and then backward, each
// row updated from its three neighbours with that row's own coefficients.
// Rows 1, 2, height-3 and height-2 always get the coefficients of sigmaMax.
void tiltShiftBlurColumns(float* image, const TiltShiftBlurPass& pass);
