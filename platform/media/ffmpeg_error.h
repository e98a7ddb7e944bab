#pragma once
#include <string>

namespace platform {

// FFmpeg's text for one of its error codes (a negative AVERROR value).
std::string ffmpegErrorText(int code);

}  // namespace platform
