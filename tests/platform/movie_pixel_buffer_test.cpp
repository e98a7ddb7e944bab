/*
 * Checks that a PixelBuffer describes caller-owned bytes without copying them, and that its
 * release callback runs exactly once, at destruction, or not at all when creation is refused.
 */
#include "platform/media/pixel_buffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(MoviePixelBuffer, WrapsTheBytesInPlaceAndReleasesThemOnceWhenGone) {
    // 16 by 8 pixels of 4 bytes. The vector outlives the inner block, so its address can still be
    // compared after the buffer has gone.
    std::vector<uint8_t> bytes(16 * 8 * 4);
    int released = 0;
    void* releasedBytes = nullptr;
    {
        auto buffer = platform::PixelBuffer::createWithBytes(16, 8, platform::PixelFormatBGRA, bytes.data(), 16 * 4 + 8,
                                                             [&](void* b) {
                                                                 ++released;
                                                                 releasedBytes = b;
                                                             });
        ASSERT_TRUE(buffer);
        EXPECT_EQ(buffer->baseAddress(), bytes.data());
        EXPECT_EQ(buffer->width(), 16);
        EXPECT_EQ(buffer->height(), 8);
        // The row length comes back as given: 72, not the 64 that 16 pixels of 4 bytes need, so
        // rows may carry padding.
        EXPECT_EQ(buffer->bytesPerRow(), 16u * 4 + 8);
        // Written out as a number so that a changed value of the constant fails here.
        EXPECT_EQ(buffer->pixelFormat(), 1111970369u);
        EXPECT_EQ(released, 0);
    }
    EXPECT_EQ(released, 1);
    EXPECT_EQ(releasedBytes, bytes.data());
}

TEST(MoviePixelBuffer, RefusesDescriptionsThatDoNotFitTheBytes) {
    std::vector<uint8_t> bytes(16 * 8 * 4);
    struct Case {
        const char* what;
        int width, height;
        uint32_t format;
        void* bytes;
        size_t bytesPerRow;
    };
    const Case cases[] = {
        {"no bytes", 16, 8, platform::PixelFormatBGRA, nullptr, 64},
        {"no width", 0, 8, platform::PixelFormatBGRA, bytes.data(), 64},
        {"negative height", 16, -8, platform::PixelFormatBGRA, bytes.data(), 64},
        {"rows too short", 16, 8, platform::PixelFormatBGRA, bytes.data(), 63},
        {"another format", 16, 8, 875704438u /* '420v' */, bytes.data(), 64},
    };
    // Each row breaks one rule only. A row of 16 BGRA pixels takes 64 bytes, for instance, so 63
    // is one too few while the rest of that case is valid.
    for (const Case& c : cases) {
        bool released = false;
        EXPECT_EQ(platform::PixelBuffer::createWithBytes(c.width, c.height, c.format, c.bytes, c.bytesPerRow,
                                                         [&](void*) { released = true; }),
                  nullptr)
            << c.what;
        EXPECT_FALSE(released) << c.what << ": the bytes were never taken";
    }
}

}  // namespace
