/*
 * Makes inputs for video only and answers whether one can take more frames, passing the question
 * to the writer's core once it is attached.
 */
#include "platform/media/asset_writer_input.h"

#include "platform/media/movie_writer_core.h"

namespace platform {

std::shared_ptr<AssetWriterInput> AssetWriterInput::create(const std::string& mediaType,
                                                           const VideoOutputSettings& settings) {
    if (mediaType != MediaTypeVideo) return nullptr;
    return std::shared_ptr<AssetWriterInput>(new AssetWriterInput(mediaType, settings));
}

bool AssetWriterInput::isReadyForMoreMediaData() const { return core_ == nullptr || core_->isReady(); }

}  // namespace platform
