/*
 * Checks how pictures are recycled: a pool hands out shared buffers, gets each one back when its
 * last holder lets go, and reuses it for the next request of the same size. The first tests follow
 * buffer addresses and the idle count on one thread. The last passes buffers between a writing
 * thread and a reading queue to check the ordering that reuse depends on.
 */
#include "platform/capture/image_buffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "platform/base/serial_queue.h"
#include "support/wait_until.h"

namespace {

using platform::ImageBuffer;
using platform::ImageBufferPool;

TEST(ImageBufferPool, ABufferComesBackOnlyWhenItsLastHolderLetsGo) {
    ImageBufferPool pool;
    std::shared_ptr<ImageBuffer> first = pool.take(64, 48);
    // A second owner, so that resetting the first must not return the buffer yet.
    std::shared_ptr<ImageBuffer> stillHeld = first;
    ImageBuffer* const address = first.get();
    first.reset();
    EXPECT_EQ(pool.idleCount(), 0u) << "another holder has it";
    std::shared_ptr<ImageBuffer> other = pool.take(64, 48);
    EXPECT_NE(other.get(), address);
    stillHeld.reset();
    EXPECT_EQ(pool.idleCount(), 1u);
    std::shared_ptr<ImageBuffer> again = pool.take(64, 48);
    EXPECT_EQ(again.get(), address) << "the buffer let go of is the one reused";
    EXPECT_EQ(pool.idleCount(), 0u);
    EXPECT_EQ(again->width(), 64);
    EXPECT_EQ(again->height(), 48);
    EXPECT_EQ(again->bytesPerRow(), platform::paddedBytesPerRow(64));
}

TEST(ImageBufferPool, KeepsOnlyTheSizeLastAskedForAndAFewOfThem) {
    ImageBufferPool pool;
    std::vector<std::shared_ptr<ImageBuffer>> held;
    // Holding all of them at once forces the pool to make kKeptIdle + 3 separate buffers; on
    // release, the three beyond the limit must be freed.
    for (std::size_t i = 0; i < ImageBufferPool::kKeptIdle + 3; ++i) held.push_back(pool.take(32, 16));
    held.clear();
    EXPECT_EQ(pool.idleCount(), ImageBufferPool::kKeptIdle);

    std::shared_ptr<ImageBuffer> small = pool.take(32, 16);
    // Asking for another size drops the idle 32x16 buffers at once. The one still held in small is
    // turned away later, when it is released.
    std::shared_ptr<ImageBuffer> large = pool.take(48, 32);
    EXPECT_EQ(pool.idleCount(), 0u) << "buffers of the old size are let go";
    EXPECT_EQ(large->width(), 48);
    small.reset();
    EXPECT_EQ(pool.idleCount(), 0u) << "a buffer of the old size is not kept";
    large.reset();
    EXPECT_EQ(pool.idleCount(), 1u);
}

TEST(ImageBufferPool, BuffersMayOutliveThePool) {
    std::shared_ptr<ImageBuffer> kept;
    {
        ImageBufferPool pool;
        kept = pool.take(16, 16);
    }
    // The memory must still be writable although the pool is gone.
    kept->row(0)[0] = 1;
    kept.reset();  // freed, not returned: the sanitizers see a leak or a use after free otherwise
}

// The camera fills pooled pictures while a queue reads the ones handed to it.
// The camera waits for the reader through a relaxed flag, which orders
// nothing: only the pool may order the reader's last look at a buffer before
// the camera's next write into it, and ThreadSanitizer reports the pair if it
// does not.
TEST(ImageBufferPool, AReusedBufferIsWrittenOnlyAfterItsReaderIsDone) {
    constexpr int frames = 300;
    ImageBufferPool pool;
    std::atomic<int> wrong{0};
    std::atomic<int> finished{-1};
    int reused = 0;
    {
        platform::SerialQueue reader("cameraQueue");
        // Only compared, never dereferenced, since the buffer may belong to the reader or the pool
        // by then.
        const ImageBuffer* previous = nullptr;
        for (int frame = 0; frame < frames; ++frame) {
            std::shared_ptr<ImageBuffer> picture = pool.take(16, 4);
            reused += picture.get() == previous;
            previous = picture.get();
            // Wraps after 255, but neighbouring frames still get different values, so a write that
            // overlaps a read is noticed.
            const auto value = static_cast<uint8_t>(frame);
            for (int y = 0; y < picture->height(); ++y) {
                for (int x = 0; x < picture->width() * 4; ++x) picture->row(y)[x] = value;
            }
            reader.async([picture = std::move(picture), value, frame, &wrong, &finished]() mutable {
                picture->lockBaseAddress();
                const uint8_t* base = picture->baseAddress();
                for (int y = 0; y < picture->height(); ++y) {
                    for (int x = 0; x < picture->width() * 4; ++x) {
                        if (base[y * picture->bytesPerRow() + x] != value) wrong.fetch_add(1);
                    }
                }
                picture->unlockBaseAddress();
                // The buffer must go back before the flag is set. Otherwise the camera could ask
                // for the next one while this is still held, and the count of reused buffers would
                // fall short.
                picture.reset();
                finished.store(frame, std::memory_order_relaxed);
            });
            testsupport::waitUntil([&] { return finished.load(std::memory_order_relaxed) == frame; });
        }
    }
    EXPECT_EQ(finished.load(), frames - 1);
    EXPECT_EQ(wrong.load(), 0) << "a buffer was written while it was read";
    // Frame 0 has no predecessor to match, so 300 frames give 299 reuses.
    EXPECT_EQ(reused, frames - 1) << "each frame reuses the buffer the reader let go of";
}

}  // namespace
