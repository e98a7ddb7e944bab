/*
 * Makes and frees the pixel memory behind the two shared handles. New buffers are built in locals
 * and reach the handles only once both exist, so a failed allocation cannot leave one new and one
 * old.
 */
#include "app/capture/frame_buffers.h"

#include <new>

#include "app/capture/frame_size.h"
#include "platform/base/log.h"
#include "platform/base/serial_queue.h"
#include "settings/capture_settings.h"

std::shared_ptr<FrameBuffer> sourceBuffer;
std::shared_ptr<FrameBuffer> destBuffer;

// The factors are widened before they are multiplied; 1920x1080 takes 8294400 bytes.
FrameBuffer::FrameBuffer(std::int32_t w, std::int32_t h)
    : width(w), height(h),
      pixels(std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4)) {}

bool allocateFrameBuffers() {
    const FrameSize size = frameSizeInUse(captureSettings.Width, captureSettings.Height);
    try {
        platform::sleepForSeconds(0.001);
        // Buffers still in the handles live on until they are replaced below, so releasing them
        // first lowers the peak memory.
        auto source = std::make_shared<FrameBuffer>(size.width, size.height);
        platform::sleepForSeconds(0.001);
        auto dest = captureSettings.isDragShutter ? std::make_shared<FrameBuffer>(size.width, size.height) : source;
        sourceBuffer = std::move(source);
        destBuffer = std::move(dest);
        return true;
    } catch (const std::bad_alloc&) {
        releaseFrameBuffers();
        platform::logFormat("Frame buffers of %dx%d cannot be allocated", size.width, size.height);
        return false;
    }
}

void releaseFrameBuffers() {
    sourceBuffer.reset();
    destBuffer.reset();
}
