#pragma once
#include <cstdint>

#include "engine/float_image.h"

// Edge-preserving smoothing: every pixel of `im` becomes the average of the
// pixels near it in position and in the colour of `ref` (which may be `im`
// itself), computed on the permutohedral lattice. sx, sy and st are the
// spatial standard deviations along x, y and frames, sc the one in ref's
// sample values (above 0). An axis with a sigma of 0 is not filtered across:
// its rows, columns or frames are filtered one by one. `method` 4 is the
// lattice, 0 chooses by the size of the kernel; any other choice is not
// implemented and leaves `im` as it was, as do an empty window, a reference
// smaller than `im`, a colour sigma that is not above 0, and positions too
// large for the lattice. Both windows step along a row by `channels` floats.
void bilateralFilter(ImageWindow im, ImageWindow ref, float sx, float sy, float st, float sc, std::int32_t method);

// The axes whose coordinates join the positions, and the position size d.
struct BilateralAxes {
    bool x;
    bool y;
    bool t;
    std::int32_t d;
};

// An axis is filtered when the window is not 1 pixel long on it, its sigma is
// finite and at most 10 x the window's size on it.
BilateralAxes bilateralAxes(const ImageWindow& im, std::int32_t refChannels, float sx, float sy, float st);

// The method that a `method` of 0 stands for: 1 for a kernel of fewer than
// 16 samples, otherwise 2 below 5 dimensions, 4 from 5 to 10, 5 above.
std::int32_t automaticBilateralMethod(const BilateralAxes& axes, float sx, float sy, float st);
