/*
 * Passes frames on to the writer core behind an input, which the adaptor keeps alive by sharing
 * its ownership.
 */
#include "platform/media/pixel_buffer_adaptor.h"

#include "platform/media/asset_writer_input.h"
#include "platform/media/movie_writer_core.h"
#include "platform/media/pixel_buffer.h"

namespace platform {

std::shared_ptr<PixelBufferAdaptor> PixelBufferAdaptor::create(std::shared_ptr<AssetWriterInput> input,
                                                               uint32_t sourcePixelFormat) {
    if (input == nullptr || sourcePixelFormat != PixelFormatBGRA) return nullptr;
    return std::shared_ptr<PixelBufferAdaptor>(new PixelBufferAdaptor(std::move(input)));
}

bool PixelBufferAdaptor::appendPixelBuffer(const PixelBuffer& buffer, MediaTime presentationTime) {
    // The core is looked up anew on each append; while the input has none, the append returns
    // false.
    const auto& core = input_->core();
    return core != nullptr && core->append(buffer, presentationTime);
}

}  // namespace platform
