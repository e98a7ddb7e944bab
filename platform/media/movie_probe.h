#pragma once
#include <string>

namespace platform {

// True when the file is a movie that plays: a QuickTime or MP4 container
// with a video track whose every frame decodes. Otherwise false, with the
// reason in `reason`. Reads the whole video.
bool isPlayableMovie(const std::string& path, std::string* reason = nullptr);

}  // namespace platform
