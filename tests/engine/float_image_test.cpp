/*
 * Pins down the storage rules of FloatImage and the cropping done by subWindow. A FloatImage is a
 * handle: copies share one aligned block and a counter, and the last handle frees both. A window
 * is a plain view that borrows the samples and keeps the parent's strides, so rows of a crop are
 * not contiguous. The allocation counters are global and are switched on around the code being
 * measured, then disarmed.
 */
#include "engine/float_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <new>
#include <tuple>
#include <vector>

#include "support/allocation_failure.h"

namespace {

bool aligned16(const float* p) { return reinterpret_cast<std::uintptr_t>(p) % 16 == 0; }

// Strides are counted in floats and build on each other: 3 channels, then 2 * 3 = 6 per row, then
// 2 * 6 = 12 per frame. The samples start at the first 16-byte boundary in the block, so up to 12
// bytes are skipped and memory, not data, marks the start of the block.
TEST(FloatImage, NewImageIsZeroFilledPackedAndAligned) {
    const FloatImage image(2, 2, 1, 3);
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.frames, 1);
    EXPECT_EQ(image.channels, 3);
    EXPECT_EQ(image.xStride, 3);
    EXPECT_EQ(image.yStride, 6);
    EXPECT_EQ(image.tStride, 12);
    EXPECT_TRUE(aligned16(image.data));
    const auto skipped = reinterpret_cast<const char*>(image.data) - reinterpret_cast<const char*>(image.memory);
    EXPECT_GE(skipped, 0);
    EXPECT_LE(skipped, 12);
    ASSERT_NE(image.refCount, nullptr);
    EXPECT_EQ(*image.refCount, 1);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(image.data[i], 0.0f) << i;
}

// The samples are not looked at: an unfilled image has no defined contents until the caller writes
// them.
TEST(FloatImage, UnfilledImageHasTheSameLayout) {
    const FloatImage filled(5, 3, 2, 4), unfilled(5, 3, 2, 4, FloatImage::Unfilled{});
    EXPECT_EQ(std::make_tuple(unfilled.width, unfilled.height, unfilled.frames, unfilled.channels),
              std::make_tuple(filled.width, filled.height, filled.frames, filled.channels));
    EXPECT_EQ(std::make_tuple(unfilled.xStride, unfilled.yStride, unfilled.tStride),
              std::make_tuple(filled.xStride, filled.yStride, filled.tStride));
    EXPECT_TRUE(aligned16(unfilled.data));
    ASSERT_NE(unfilled.refCount, nullptr);
    EXPECT_EQ(*unfilled.refCount, 1);
}

// With strides 2, 6 and 12, the sample checked by hand is 12 + 6 + 4 + 1 = 23, the last of the 24.
// A mix-up of two axes would read another value.
TEST(FloatImage, SourceIsCopiedInPackedOrder) {
    std::vector<float> source(3 * 2 * 2 * 2);
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<float>(i) + 0.5f;
    const FloatImage image(3, 2, 2, 2, source.data());
    EXPECT_NE(image.data, source.data());
    // channel 1 of pixel (2, 1) in frame 1
    EXPECT_EQ(image.data[1 * image.tStride + 1 * image.yStride + 2 * image.xStride + 1], source[12 + 6 + 4 + 1]);
    for (std::size_t i = 0; i < source.size(); ++i) EXPECT_EQ(image.data[i], source[i]) << i;
}

TEST(FloatImage, CopiesShareStorageAndTheLastOneFreesIt) {
    allocation_failure::count();
    {
        FloatImage first(2, 2, 1, 3);
        first.data[5] = 7.0f;
        {
            const FloatImage second(first);
            EXPECT_EQ(*first.refCount, 2);
            EXPECT_EQ(second.refCount, first.refCount);
            EXPECT_EQ(second.data, first.data);
            EXPECT_EQ(second.tStride, 12);
            // The handle is const but its samples are not: const protects the pointer, not what it
            // points to.
            second.data[6] = 8.0f;  // a write through one handle is seen through all
            EXPECT_EQ(first.data[6], 8.0f);
        }
        EXPECT_EQ(*first.refCount, 1);
        EXPECT_EQ(first.data[5], 7.0f);
        // The second handle is gone by now, yet nothing may be freed while the first still owns
        // the block.
        EXPECT_EQ(allocation_failure::releases(), 0u);
    }
    EXPECT_EQ(allocation_failure::allocations(), 2u);  // block and counter
    EXPECT_EQ(allocation_failure::releases(), 2u);
    allocation_failure::disarm();
}

// The counter is 1 here, so an assignment that gave up the old share before taking the new one
// would free the very storage it is about to keep. The alias makes it a self-assignment through a
// reference.
TEST(FloatImage, SelfAssignmentKeepsSamplesAndCounter) {
    FloatImage image(4, 1, 1, 1);
    image.data[3] = 2.5f;
    FloatImage& alias = image;
    image = alias;
    ASSERT_NE(image.refCount, nullptr);
    EXPECT_EQ(*image.refCount, 1);
    EXPECT_EQ(image.data[3], 2.5f);
    EXPECT_EQ(image.width, 4);
}

// Both handles already share one block, so the counter must come out at 2 again. Assigning an
// empty image to one of them then takes it down to 1 without freeing the samples.
TEST(FloatImage, AssigningAnotherHandleOnTheSameStorageKeepsIt) {
    FloatImage image(4, 1, 1, 1);
    FloatImage other(image);
    image = other;
    EXPECT_EQ(*image.refCount, 2);
    other = FloatImage();
    EXPECT_EQ(*image.refCount, 1);
    image.data[0] = 1.0f;  // still owned
    EXPECT_EQ(image.data[0], 1.0f);
}

TEST(FloatImage, AssignmentMovesToTheOtherStorage) {
    FloatImage a(2, 1, 1, 1);
    FloatImage b(3, 3, 1, 2);
    // Keeps the first block alive, so its counter can still be read after a has moved away: it
    // falls from 2 to 1 while b's rises from 1 to 2.
    FloatImage keepA(a);
    a = b;
    EXPECT_EQ(*keepA.refCount, 1);
    EXPECT_EQ(*b.refCount, 2);
    EXPECT_EQ(a.data, b.data);
    EXPECT_EQ(a.width, 3);
    EXPECT_EQ(a.channels, 2);
    EXPECT_EQ(a.yStride, 6);
    EXPECT_EQ(a.tStride, 18);
}

// An empty image has no counter, so copying, assigning and destroying it must all cope with a null
// refCount.
TEST(FloatImage, EmptyImageAllocatesAndFreesNothing) {
    allocation_failure::count();
    {
        const FloatImage empty;
        const FloatImage copy(empty);
        FloatImage assigned;
        assigned = empty;
        EXPECT_EQ(copy.refCount, nullptr);
        EXPECT_EQ(copy.data, nullptr);
        EXPECT_EQ(copy.memory, nullptr);
        EXPECT_EQ(copy.width, 0);
        EXPECT_EQ(copy.tStride, 0);
    }
    EXPECT_EQ(allocation_failure::allocations(), 0u);
    EXPECT_EQ(allocation_failure::releases(), 0u);
    allocation_failure::disarm();
}

TEST(FloatImage, AssigningTheEmptyImageReleasesTheShare) {
    allocation_failure::count();
    FloatImage image(2, 2, 1, 1);
    image = FloatImage();
    // Block and counter are both freed at the assignment itself, not when the image goes out of
    // scope.
    EXPECT_EQ(allocation_failure::releases(), 2u);
    allocation_failure::disarm();
    EXPECT_EQ(image.refCount, nullptr);
    EXPECT_EQ(image.data, nullptr);
    EXPECT_EQ(image.memory, nullptr);
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.channels, 0);
    EXPECT_EQ(image.yStride, 0);
}

// Checking the total count alone is not enough: 65536 * 65536 is 2^32 samples, which fits in 64
// bits, but as a frame stride it does not fit in 32. Sizes are rejected before anything is
// allocated, with the same exception as a lack of memory.
TEST(FloatImage, UnrepresentableSizesThrowAndAllocateNothing) {
    constexpr std::int32_t big = std::numeric_limits<std::int32_t>::max();
    struct Case {
        std::int32_t w, h, t, c;
    };
    const Case cases[] = {
        {big, big, big, big},  // count beyond 64 bits
        {big, 2, 1, 1},        // row stride beyond 32 bits
        {65536, 65536, 1, 1},  // frame stride beyond 32 bits
        {-1, 2, 1, 1},
        {2, 2, -3, 1},
    };
    for (const Case& c : cases) {
        allocation_failure::count();
        EXPECT_THROW(FloatImage(c.w, c.h, c.t, c.c), std::bad_alloc) << c.w << "x" << c.h << "x" << c.t << "x" << c.c;
        EXPECT_THROW(FloatImage(c.w, c.h, c.t, c.c, FloatImage::Unfilled{}), std::bad_alloc) << c.w << "x" << c.h;
        EXPECT_EQ(allocation_failure::allocations(), 0u);
        allocation_failure::disarm();
    }
}

// 46000 * 46000 is 2,116,000,000, just below the 32-bit limit of 2,147,483,647, so the strides
// pass and the allocation itself has to fail, at about 500 terabytes. In the small image, a
// failure at the counter must also give back the block already obtained.
TEST(FloatImage, FailedAllocationLeavesNothingAllocated) {
    // A block far beyond any memory, which passes the size checks.
    EXPECT_THROW(FloatImage(46000, 46000, 60000, 1), std::bad_alloc);
    // Failing the block and then the counter.
    const std::size_t failures = allocation_failure::everyFailurePoint([] { FloatImage image(8, 8, 2, 3); });
    EXPECT_EQ(failures, 2u);
}

// Unlike a default-constructed image, one with a zero dimension still has a counter and an aligned
// pointer, although there is no sample to read.
TEST(FloatImage, ZeroSizedImageIsValid) {
    const FloatImage image(0, 5, 1, 3);
    ASSERT_NE(image.refCount, nullptr);
    EXPECT_TRUE(aligned16(image.data));
    EXPECT_EQ(image.yStride, 0);
}

// A requested offset and size along one axis, with the size left after cutting to the parent's 10
// pixels and the parent index where the crop then begins. Offset -2 with size 5 asks for -2 to 2,
// of which 0 to 2 remain: size 3, first 0.
struct CropCase {
    std::int32_t offset, size;
    std::int32_t expectSize, expectFirst;
};

class SubWindowCrop : public ::testing::TestWithParam<CropCase> {};

TEST_P(SubWindowCrop, CutsAtBothEndsOnEveryAxis) {
    const CropCase c = GetParam();
    FloatImage parent(10, 10, 10, 2);
    // Each sample holds its own index, so all values in the parent differ.
    for (std::int32_t i = 0; i < 10 * 10 * 10 * 2; ++i) parent.data[i] = static_cast<float>(i);
    const ImageWindow x = subWindow(parent, c.offset, 0, 0, c.size, 10, 10);
    EXPECT_EQ(x.width, c.expectSize);
    EXPECT_EQ(x.height, 10);
    EXPECT_EQ(x.frames, 10);
    EXPECT_EQ(x.data, parent.data + c.expectFirst * parent.xStride);
    const ImageWindow y = subWindow(parent, 0, c.offset, 0, 10, c.size, 10);
    EXPECT_EQ(y.height, c.expectSize);
    EXPECT_EQ(y.width, 10);
    EXPECT_EQ(y.data, parent.data + c.expectFirst * parent.yStride);
    const ImageWindow t = subWindow(parent, 0, 0, c.offset, 10, 10, c.size);
    EXPECT_EQ(t.frames, c.expectSize);
    EXPECT_EQ(t.data, parent.data + c.expectFirst * parent.tStride);
    // Cropping changes the sizes and the data pointer but not the strides, whichever axis was cut.
    for (const ImageWindow& w : {x, y, t}) {
        EXPECT_EQ(w.channels, 2);
        EXPECT_EQ(w.xStride, 2);
        EXPECT_EQ(w.yStride, 20);
        EXPECT_EQ(w.tStride, 200);
    }
}

INSTANTIATE_TEST_SUITE_P(TenPixelParent, SubWindowCrop,
                         ::testing::Values(CropCase{-2, 5, 3, 0},  // begins before the origin
                                           CropCase{8, 5, 2, 8},   // runs past the far edge
                                           CropCase{3, 4, 4, 3},   // inside
                                           CropCase{0, 10, 10, 0},
                                           CropCase{-5, 20, 10, 0}));

// The column starts at float 6, and its row stride of 12 leads to float 6 + 12 + 1 = 19, which is
// (4 + 2) * 3 + 1. A stride packed to the column's own width would land on a neighbouring pixel.
TEST(SubWindow, ColumnKeepsTheParentsRowStride) {
    std::vector<float> samples(4 * 3 * 3);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i);
    const ImageWindow frame{4, 3, 1, 3, 3, 12, 36, samples.data()};
    const ImageWindow column = subWindow(frame, 2, 0, 0, 1, 3, 1);
    EXPECT_EQ(column.width, 1);
    EXPECT_EQ(column.height, 3);
    EXPECT_EQ(column.yStride, 12);
    // Row 1's sample of the column is pixel (2, 1) of the frame, not the next float.
    EXPECT_EQ(column.data[1 * column.yStride + 1], samples[(1 * 4 + 2) * 3 + 1]);
}

// The first crop covers rows 1 to 4 of the parent. The second starts 2 rows into it and asks for
// 5, but 2 remain. Its origin is column 2 + 1 = 3 and row 1 + 2 = 3 of the parent.
TEST(SubWindow, CropOfACropAddsTheOffsets) {
    FloatImage parent(10, 6, 1, 3);
    const ImageWindow inner = subWindow(subWindow(parent, 2, 1, 0, 6, 4, 1), 1, 2, 0, 3, 5, 1);
    EXPECT_EQ(inner.width, 3);
    EXPECT_EQ(inner.height, 2);  // cut at the first crop's far edge
    EXPECT_EQ(inner.data, parent.data + 3 * parent.yStride + 3 * parent.xStride);
}

// The width may be negative as well as zero, so code that skips empty crops has to test for <= 0
// rather than == 0.
TEST(SubWindow, CropThatMissesTheParentHasNoPositiveSize) {
    const FloatImage parent(10, 10, 1, 1);
    EXPECT_LE(subWindow(parent, 12, 0, 0, 3, 10, 1).width, 0);
    EXPECT_LE(subWindow(parent, -8, 0, 0, 3, 10, 1).width, 0);
}

}  // namespace
