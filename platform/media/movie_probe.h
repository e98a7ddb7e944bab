#pragma once
#include <string>

namespace platform {

// True when the file holds a video track that decodes: its first frame comes
// out of the decoder. Otherwise false, with the reason in `reason`.
bool isPlayableMovie(const std::string& path, std::string* reason = nullptr);

}  // namespace platform
