#pragma once
#include <memory>
#include <string>

#include "platform/base/log.h"
#include "platform/capture/ffmpeg_frame_converter.h"
#include "platform/capture/frame_source.h"
#include "platform/media/ffmpeg_video_reader.h"

namespace platform {

// What the file and webcam cameras share: pictures read and decoded with
// FFmpeg, then converted to BGRA camera pictures of the session's size in
// buffers from the session's pool.
class DecodedFrameSource : public FrameSource {
public:
    // An exception (memory running out) drops the picture it hit; the camera
    // goes on with the next one, and gives up after a few in a row.
    Result next(std::shared_ptr<ImageBuffer>& frame, const std::atomic<bool>& stop, std::string& failure) final {
        constexpr int maxDroppedInARow = 10;
        for (int dropped = 0;;) {
            try {
                return nextDecoded(frame, stop, failure);
            } catch (...) {
                logCaughtException("Camera picture dropped");
                av_frame_unref(frame_.get());
                frame.reset();
                if (++dropped == maxDroppedInARow) {
                    failure = "out of memory";
                    return Result::Failed;
                }
            }
        }
    }

protected:
    // A damaged picture is skipped; a stream of nothing but damage is a failure.
    static constexpr int maxDamagedInARow = 50;

    DecodedFrameSource(int width, int height, std::shared_ptr<ImageBufferPool> pool)
        : width_(width), height_(height), pool_(std::move(pool)), frame_(av_frame_alloc()) {}

    virtual Result nextDecoded(std::shared_ptr<ImageBuffer>& frame, const std::atomic<bool>& stop,
                               std::string& failure) = 0;

    // Converts the picture just decoded into `frame` and lets the decoded one go.
    Result deliverDecoded(std::shared_ptr<ImageBuffer>& frame, std::string& failure) {
        frame = converter_.convertIntoPool(frame_.get(), *pool_, width_, height_);
        if (!frame) {
            failure = "its pictures cannot be converted";
            return Result::Failed;
        }
        return Result::Frame;
    }

    int width_, height_;
    std::shared_ptr<ImageBufferPool> pool_;
    VideoReader reader_;
    FrameConverter converter_;
    FramePtr frame_;
};

}  // namespace platform
