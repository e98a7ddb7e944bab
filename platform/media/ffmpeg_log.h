#pragma once
#include <atomic>
#include <string>

namespace platform {

// Sends FFmpeg's own messages to the application's log, each as one line:
// errors only, since its notes and warnings (encoder statistics, probing
// remarks) tell a user nothing. Installed once; whatever opens a movie or a
// device calls it first.
void routeFfmpegLog();

// One file (or device) being read. FFmpeg repeats itself: a damaged file
// played in a loop gives the same errors on every pass. Of the errors that
// come while the file is being read, only the first is logged, naming it.
class FfmpegLogSource {
public:
    explicit FfmpegLogSource(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }

private:
    friend struct FfmpegLogCallback;
    const std::string name_;
    std::atomic<bool> errorLogged_{false};
};

// While it lives, FFmpeg's messages on this thread belong to `source` (none:
// to no source); the FFmpeg calls that read a source run inside one. Nests.
class FfmpegLogScope {
public:
    explicit FfmpegLogScope(FfmpegLogSource* source) noexcept;
    ~FfmpegLogScope();
    FfmpegLogScope(const FfmpegLogScope&) = delete;
    FfmpegLogScope& operator=(const FfmpegLogScope&) = delete;

private:
    FfmpegLogSource* previous_;
};

}  // namespace platform
