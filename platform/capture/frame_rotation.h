#pragma once
#include <memory>

#include "platform/capture/image_buffer.h"

namespace platform {

// Size of a picture of width x height once turned for `orientation` (the
// portrait orientations swap the sides).
void orientedSize(int width, int height, int orientation, int& outWidth, int& outHeight);

// Turns a camera picture, taken in the camera's own landscape-right
// orientation, for a connection's video orientation: landscape left turns it
// half round, portrait a quarter clockwise, portrait upside down a quarter
// anticlockwise. `dest` must have the oriented size. Unknown values copy.
void rotateImage(const ImageBuffer& src, ImageBuffer& dest, int orientation);

}  // namespace platform
