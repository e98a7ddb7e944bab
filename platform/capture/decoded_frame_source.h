#pragma once
#include <memory>
#include <string>

#include "platform/capture/ffmpeg_frame_converter.h"
#include "platform/capture/ffmpeg_video_reader.h"
#include "platform/capture/frame_source.h"

namespace platform {

// What the file and webcam cameras share: pictures read and decoded with
// FFmpeg, then converted to BGRA camera pictures of the session's size in
// buffers from the session's pool.
class DecodedFrameSource : public FrameSource {
protected:
    DecodedFrameSource(int width, int height, std::shared_ptr<ImageBufferPool> pool)
        : width_(width), height_(height), pool_(std::move(pool)), frame_(av_frame_alloc()) {}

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
