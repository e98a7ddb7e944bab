#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

// One frame of width x height pixels of 4 bytes, rows packed at width x 4
// bytes, zero-filled when made.
struct FrameBuffer {
    FrameBuffer(std::int32_t width, std::int32_t height);  // throws std::bad_alloc

    std::uint8_t* bytes() const { return pixels.get(); }
    std::size_t byteCount() const { return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4; }

    const std::int32_t width;
    const std::int32_t height;
    const std::unique_ptr<std::uint8_t[]> pixels;
};

// The two frame buffers of the frame road. The camera queue draws the camera
// picture into sourceBuffer as R, G, B, A bytes; the engine writes the finished
// picture into destBuffer as B, G, R, A bytes, which the movie and the preview
// read. destBuffer is the very same handle as sourceBuffer unless drag shutter
// is on; then it is a buffer of its own.
//
// Who touches them when:
// - the handles are set and emptied only on the main thread, by
//   allocateFrameBuffers and releaseFrameBuffers, and only while no frame
//   work can run: before the camera starts, or after a drain (abortRequested
//   and reconfiguring set, then grabbingBusy and writingBusy seen clear);
// - the camera queue draws into sourceBuffer and ingests it only while it
//   holds grabbingBusy and has seen both stop flags clear;
// - the frame writing (camera queue or writing thread) finishes, appends and
//   subsamples destBuffer only while it holds writingBusy;
// - the main thread never reads the pixels: the preview is subsampled by the
//   frame writing and handed over as a picture of its own.
extern std::shared_ptr<FrameBuffer> sourceBuffer;
extern std::shared_ptr<FrameBuffer> destBuffer;

// Makes zero-filled buffers for the Width and Height settings (a size that is
// not offered gives 640x480, see frame_size.h) and isDragShutter. When a
// buffer cannot be allocated, logs it, leaves both handles empty and returns
// false. Main thread, pipeline drained.
bool allocateFrameBuffers();

// Frees both buffers and empties both handles. Main thread, pipeline drained.
void releaseFrameBuffers();
