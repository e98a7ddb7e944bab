/*
 * Gives FFmpeg's error codes as text, and quiets its log once per process, only if the level is
 * still the default, so a level chosen elsewhere stays.
 */
#include "platform/media/ffmpeg_error.h"

#include <mutex>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace platform {

std::string ffmpegErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

}  // namespace platform

namespace platform {

void quietFfmpegLog() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (av_log_get_level() == AV_LOG_INFO) av_log_set_level(AV_LOG_WARNING);
    });
}

}  // namespace platform
