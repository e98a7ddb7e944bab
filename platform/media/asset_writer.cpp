/*
 * Checks what a caller asks for and passes the work to a movie writer core, which holds the file
 * and the state. The writer and its input share that core, so it lives as long as either of them.
 * The order is create, add one input, start writing, start the session, finish; an input is
 * accepted only while the core's state is still Unknown.
 */
#include "platform/media/asset_writer.h"

#include <cmath>

#include "platform/media/asset_writer_input.h"
#include "platform/media/movie_writer_core.h"

namespace platform {
namespace {
constexpr int largestSide = 8192;
}

std::shared_ptr<AssetWriter> AssetWriter::create(const std::string& path, const std::string& fileType,
                                                 std::string* error) {
    if (fileType != FileTypeQuickTimeMovie) {
        if (error) *error = "unsupported file type " + fileType;
        return nullptr;
    }
    if (path.empty()) {
        if (error) *error = "no file path";
        return nullptr;
    }
    auto core = std::make_shared<MovieWriterCore>(path);
    if (!core->openFile(error)) return nullptr;
    return std::shared_ptr<AssetWriter>(new AssetWriter(std::move(core)));
}

AssetWriter::~AssetWriter() = default;

// The number is carried over as it is, so the core's states must keep the numbering of
// AssetWriterStatus.
AssetWriterStatus AssetWriter::status() const { return static_cast<AssetWriterStatus>(core_->state()); }

std::string AssetWriter::error() const { return core_->error(); }

bool AssetWriter::canAddInput(const AssetWriterInput& input) const {
    const VideoOutputSettings& s = input.outputSettings();
    // An input that already has a core belongs to a writer and is refused. Sides must be even
    // because 4:2:0 video halves them for colour: 1279 is refused, 1280 passes.
    return input_ == nullptr && input.core() == nullptr && core_->state() == MovieWriterCore::State::Unknown &&
           input.mediaType() == MediaTypeVideo && s.codec == VideoCodecH264 && s.width > 0 && s.height > 0 &&
           s.width % 2 == 0 && s.height % 2 == 0 && s.width <= largestSide && s.height <= largestSide &&
           std::isfinite(s.averageBitRate) && s.averageBitRate >= 1000 && s.averageBitRate <= 1e9;
}

bool AssetWriter::addInput(const std::shared_ptr<AssetWriterInput>& input) {
    if (input == nullptr || !canAddInput(*input)) return false;
    input_ = input;
    input_->attach(core_);
    return true;
}

bool AssetWriter::startWriting() {
    if (input_ == nullptr) {
        if (core_->state() == MovieWriterCore::State::Unknown) core_->finish();  // fails it: nothing to write
        return false;
    }
    const VideoOutputSettings& s = input_->outputSettings();
    MovieEncoderSettings settings;
    settings.width = s.width;
    settings.height = s.height;
    // The limits checked when the input was added keep this rounding within range.
    settings.averageBitRate = static_cast<int64_t>(std::llround(s.averageBitRate));
    settings.timescale = 1000;
    // Read once here; changing the input's flag later does not alter these settings.
    settings.realTime = input_->expectsMediaDataInRealTime();
    return core_->start(settings);
}

void AssetWriter::startSessionAtSourceTime(MediaTime start) { core_->setSessionStart(start); }

bool AssetWriter::finishWriting() { return core_->finish(); }

}  // namespace platform
