#pragma once
#include <memory>
#include <string>

namespace platform {

class MovieWriterCore;

inline constexpr const char* MediaTypeVideo = "vide";
inline constexpr const char* VideoCodecH264 = "avc1";

// What the video track is encoded as.
struct VideoOutputSettings {
    std::string codec = VideoCodecH264;
    int width = 0;
    int height = 0;
    double averageBitRate = 0;  // bits per second
};

// The video track of an asset writer. Until it is added to a writer that
// writes, it takes nothing: it reports ready and its appends answer no, so that
// a caller polling it never waits for ever.
class AssetWriterInput {
public:
    // Null for a media type other than video.
    static std::shared_ptr<AssetWriterInput> create(const std::string& mediaType, const VideoOutputSettings& settings);

    const std::string& mediaType() const { return mediaType_; }
    const VideoOutputSettings& outputSettings() const { return settings_; }
    void setExpectsMediaDataInRealTime(bool realTime) { realTime_ = realTime; }
    bool expectsMediaDataInRealTime() const { return realTime_; }
    // False only while the writer works and its queue of frames is full.
    bool isReadyForMoreMediaData() const;

    // The writer's side; not for callers.
    void attach(std::shared_ptr<MovieWriterCore> core) { core_ = std::move(core); }
    const std::shared_ptr<MovieWriterCore>& core() const { return core_; }

private:
    AssetWriterInput(std::string mediaType, VideoOutputSettings settings)
        : mediaType_(std::move(mediaType)), settings_(std::move(settings)) {}

    std::string mediaType_;
    VideoOutputSettings settings_;
    bool realTime_ = false;
    std::shared_ptr<MovieWriterCore> core_;
};

}  // namespace platform
