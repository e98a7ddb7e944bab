/*
 * Gathers FFmpeg's error messages into whole lines and passes them to the application's log. The
 * callback serves the whole process, while the pending line and the current source belong to a
 * thread. A scope names the source for the calls made inside it, and the source's flag lets just
 * its first error through.
 */
#include "platform/media/ffmpeg_log.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

#include "platform/base/log.h"

namespace platform {
namespace {

// Messages from a thread that FFmpeg starts itself find no source here.
thread_local FfmpegLogSource* currentSource = nullptr;

// FFmpeg may give one line in several calls; the pieces gather here, per
// thread, up to the newline (a longer line is cut).
struct PendingLine {
    char text[1024];
    std::size_t length = 0;
    int printPrefix = 1;  // FFmpeg's own: whether the next piece starts a line
};
thread_local PendingLine pending;

bool endsLine(const char* format) {
    const std::size_t length = std::strlen(format);
    return length > 0 && format[length - 1] == '\n';
}

}  // namespace

// Called by FFmpeg on any thread, from C.
struct FfmpegLogCallback {
    static void call(void* context, int level, const char* format, va_list args) noexcept {
        try {
            if (level > AV_LOG_ERROR || level > av_log_get_level()) {
                // A dropped message still decides whether the next one begins a line and needs a
                // prefix.
                pending.printPrefix = endsLine(format);
                return;
            }
            PendingLine& line = pending;
            char piece[sizeof line.text];
            va_list copy;
            va_copy(copy, args);
            av_log_format_line2(context, level, format, copy, piece, sizeof piece, &line.printPrefix);
            va_end(copy);
            // Keeps one byte for the terminator: with 1000 characters held, at most 23 more fit.
            const std::size_t size = std::min(std::strlen(piece), sizeof line.text - 1 - line.length);
            std::memcpy(line.text + line.length, piece, size);
            line.length += size;
            line.text[line.length] = '\0';
            const bool full = line.length == sizeof line.text - 1;
            if (line.length == 0 || (line.text[line.length - 1] != '\n' && !full)) return;
            while (line.length > 0 && (line.text[line.length - 1] == '\n' || line.text[line.length - 1] == '\r'))
                line.text[--line.length] = '\0';
            // Only the length is reset; the text stays terminated for the calls below.
            line.length = 0;
            FfmpegLogSource* source = currentSource;
            if (source == nullptr) {
                logFormat("FFmpeg: %s", line.text);
            } else if (!source->errorLogged_.exchange(true)) {
                logFormat("FFmpeg, reading %s: %s", source->name_.c_str(), line.text);
            }
        } catch (...) {
            pending.length = 0;
            logCaughtException("FFmpeg's log");
        }
    }
};

void routeFfmpegLog() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(&FfmpegLogCallback::call); });
}

// Remembers the outer source, so scopes must end in reverse order, on the thread that began them.
FfmpegLogScope::FfmpegLogScope(FfmpegLogSource* source) noexcept : previous_(currentSource) {
    currentSource = source;
}

FfmpegLogScope::~FfmpegLogScope() { currentSource = previous_; }

}  // namespace platform
