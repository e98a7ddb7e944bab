/*
 * Copies a BGRA camera picture into an RGBA frame buffer, optionally mirrored. drawCameraImage()
 * works out which rows and columns overlap, then hands each row to copyRow() or copyRowMirrored().
 * Both convert four pixels at a time where SSE2 is available and finish the row one by one.
 */
#include "platform/capture/frame_drawing.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {
namespace {

// B, G, R, A to R, G, B, A: swap the first and third byte of each pixel.
inline uint32_t swapRedBlue(uint32_t p) { return (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16); }

// Copying through memcpy keeps the access valid for any alignment of the byte pointer.
inline uint32_t loadPixel(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void storePixel(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

#if defined(__SSE2__)
// Four pixels at once: green and alpha stay in place while the other two bytes trade places. A
// pixel 0xFF302010 becomes 0xFF102030.
inline __m128i swapRedBlue4(__m128i v) {
    const __m128i keep = _mm_set1_epi32(static_cast<int>(0xFF00FF00u));
    const __m128i low = _mm_set1_epi32(0x000000FF);
    const __m128i third = _mm_set1_epi32(0x00FF0000);
    return _mm_or_si128(_mm_and_si128(v, keep),
                        _mm_or_si128(_mm_and_si128(_mm_srli_epi32(v, 16), low),
                                     _mm_and_si128(_mm_slli_epi32(v, 16), third)));
}
#endif

// n pixels from `src` to `dest`, each swapped.
void copyRow(const uint8_t* src, uint8_t* dest, int n) {
    // Shared by both loops, so the second takes up where the first stops: for n = 10, two blocks
    // of four and then two single pixels.
    int x = 0;
#if defined(__SSE2__)
    for (; x + 4 <= n; x += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x * 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + x * 4), swapRedBlue4(v));
    }
#endif
    for (; x < n; ++x) storePixel(dest + x * 4, swapRedBlue(loadPixel(src + x * 4)));
}

// The same in reverse order: pixel x goes to destLast - x pixels.
void copyRowMirrored(const uint8_t* src, uint8_t* destLast, int n) {
    int x = 0;
#if defined(__SSE2__)
    for (; x + 4 <= n; x += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x * 4));
        const __m128i reversed = _mm_shuffle_epi32(swapRedBlue4(v), _MM_SHUFFLE(0, 1, 2, 3));
        // The block ends at pixel destLast - x, so its store begins three pixels before that. At x
        // = 0 it fills the last four pixels of the row and nothing beyond.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destLast - (x + 3) * 4), reversed);
    }
#endif
    for (; x < n; ++x) storePixel(destLast - x * 4, swapRedBlue(loadPixel(src + x * 4)));
}

}  // namespace

void drawCameraImage(const uint8_t* src, int srcWidth, int srcHeight, int srcBytesPerRow, uint8_t* dest,
                     int destWidth, int destHeight, bool mirror) {
    if (src == nullptr || dest == nullptr || srcWidth <= 0 || srcHeight <= 0 || destWidth <= 0 || destHeight <= 0)
        return;
    const int columns = std::min(srcWidth, destWidth);
    const std::size_t destRowBytes = static_cast<std::size_t>(destWidth) * 4;
    // Bottom-left origin: picture row r lands in buffer row r + destHeight - srcHeight.
    const int shift = destHeight - srcHeight;
    // Starting at -shift keeps r + shift from going negative. A 480-row picture in a 360-row
    // buffer has shift -120, so row 120 lands in row 0; with the heights exchanged, row 0 lands in
    // row 120.
    for (int r = std::max(0, -shift); r < srcHeight; ++r) {
        const uint8_t* from = src + static_cast<std::size_t>(r) * static_cast<std::size_t>(srcBytesPerRow);
        uint8_t* to = dest + static_cast<std::size_t>(r + shift) * destRowBytes;
        if (mirror) {
            copyRowMirrored(from, to + destRowBytes - 4, columns);
        } else {
            copyRow(from, to, columns);
        }
    }
}

void drawCameraImage(const ImageBuffer& image, uint8_t* dest, int destWidth, int destHeight, bool mirror) {
    // The lock must come first, because baseAddress() returns null on an unlocked buffer and
    // nothing would be drawn.
    image.lockBaseAddress();
    drawCameraImage(image.baseAddress(), image.width(), image.height(), image.bytesPerRow(), dest, destWidth,
                    destHeight, mirror);
    image.unlockBaseAddress();
}

}  // namespace platform
