#pragma once
#include <cstdint>

#include "platform/capture/image_buffer.h"

namespace platform {

// Draws a camera picture (B, G, R, A bytes, rows `srcBytesPerRow` apart) into a
// frame buffer of packed R, G, B, A rows (destWidth * 4 bytes each, alpha last,
// premultiplied: camera pixels are opaque, so the colours pass unchanged).
//
// As a bitmap drawing over the frame buffer, with the origin at the bottom
// left: the picture is drawn at its own size with its bottom-left corner on the
// buffer's, so pictures of the buffer's size come out row for row. A larger
// picture loses its top rows and its right columns (mirrored, those would fall
// past the buffer's left edge); a smaller one leaves the rest of the buffer as
// it was. Nothing is ever written outside the buffer.
// With `mirror`, picture column x lands in buffer column destWidth - 1 - x.
void drawCameraImage(const uint8_t* src, int srcWidth, int srcHeight, int srcBytesPerRow, uint8_t* dest,
                     int destWidth, int destHeight, bool mirror);

// The same, reading a camera image buffer; locks its base address for the read.
void drawCameraImage(const ImageBuffer& image, uint8_t* dest, int destWidth, int destHeight, bool mirror);

}  // namespace platform
