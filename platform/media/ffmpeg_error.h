#pragma once
#include <string>

namespace platform {

// FFmpeg's text for one of its error codes (a negative AVERROR value).
std::string ffmpegErrorText(int code);

}  // namespace platform

namespace platform {

// FFmpeg prints encoder statistics and notes at its default level; the
// application's log wants only real warnings. Lowers the level once, unless
// somebody has already chosen one.
void quietFfmpegLog();

}  // namespace platform
