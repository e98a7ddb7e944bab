#pragma once
#include <memory>
#include <string>

#include "platform/media/media_time.h"

namespace platform {

class AssetWriterInput;
class MovieWriterCore;

// The QuickTime movie file type: the file is written as a QuickTime movie
// whatever its name's extension.
inline constexpr const char* FileTypeQuickTimeMovie = "com.apple.quicktime-movie";

enum class AssetWriterStatus : int { Unknown = 0, Writing = 1, Completed = 2, Failed = 3 };

// Writes one H.264 video track into a movie file. The file is written in
// fragments, so that a process that dies leaves a movie that plays up to about
// a second before its end; finishWriting completes it.
class AssetWriter {
public:
    // Creates (or empties) the file at `path`. Null, with the reason in
    // `error`, for an unknown file type or a path that cannot be written.
    static std::shared_ptr<AssetWriter> create(const std::string& path, const std::string& fileType,
                                               std::string* error = nullptr);
    ~AssetWriter();

    AssetWriterStatus status() const;
    // Why the writer failed; empty while it has not.
    std::string error() const;

    // One H.264 video input of even width and height, with a positive bit rate,
    // added before writing starts.
    bool canAddInput(const AssetWriterInput& input) const;
    bool addInput(const std::shared_ptr<AssetWriterInput>& input);
    // Writes the movie header; no (and a failed status) when that fails.
    bool startWriting();
    // Frames before `start` are refused; the movie's time line begins there.
    void startSessionAtSourceTime(MediaTime start);
    // Encodes what is queued and completes the file; returns once it is
    // complete. No when the movie could not be completed.
    bool finishWriting();

private:
    explicit AssetWriter(std::shared_ptr<MovieWriterCore> core) : core_(std::move(core)) {}
    std::shared_ptr<MovieWriterCore> core_;
    std::shared_ptr<AssetWriterInput> input_;
};

}  // namespace platform
