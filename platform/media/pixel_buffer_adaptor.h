#pragma once
#include <cstdint>
#include <memory>

#include "platform/media/media_time.h"

namespace platform {

class AssetWriterInput;
class PixelBuffer;

// Appends pixel buffers to a video input. Each append converts the pixels at
// once, so the buffer may be reused or freed as soon as it returns.
class PixelBufferAdaptor {
public:
    // Null without an input, or for a source format other than BGRA.
    static std::shared_ptr<PixelBufferAdaptor> create(std::shared_ptr<AssetWriterInput> input,
                                                      uint32_t sourcePixelFormat);

    const std::shared_ptr<AssetWriterInput>& assetWriterInput() const { return input_; }
    // Waits while the writer's queue is full. No when the frame was not taken:
    // a writer that is not writing, a buffer of another size or format, or a
    // time that is not after the previous frame's.
    bool appendPixelBuffer(const PixelBuffer& buffer, MediaTime presentationTime);

private:
    explicit PixelBufferAdaptor(std::shared_ptr<AssetWriterInput> input) : input_(std::move(input)) {}
    std::shared_ptr<AssetWriterInput> input_;
};

}  // namespace platform
