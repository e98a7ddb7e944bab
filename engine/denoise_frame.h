#pragma once
#include <cstdint>

#include "engine/abort_flag.h"

// The sigmas of the noise filter for a frame height and the Noise setting.
struct DenoiseSigmas {
    float spatial;  // sx and sy, in pixels
    float colour;   // sc, in intensities
};
DenoiseSigmas denoiseSigmas(std::int32_t height, float noise);

// What the noise filter needs to know of the frame in hand.
struct DenoisePass {
    std::int32_t width;
    std::int32_t height;
    float noise;  // the Noise setting: 0, 1 or 2
    const AbortFlag& abort;
};

// Removes noise from a float frame (R, G, B interleaved) in place, tile by
// tile, with sigmas chosen by the frame height and the noise level.
// Tiles run in parallel, each one as it would on its own; once the abort
// flag is set no further tile starts, and the frame is left partly filtered.
// An allocation failure reaches the caller as std::bad_alloc.
void denoiseFrame(float* image, const DenoisePass& pass);
