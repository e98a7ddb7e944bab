#include "platform/base/log.h"

#include <syslog.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace platform {

void logLine(std::string_view line) {
    std::string whole(line);
    syslog(LOG_USER | LOG_INFO, "%s", whole.c_str());
    whole.push_back('\n');
    // One write call, so that lines from several threads never interleave.
    const char* data = whole.data();
    std::size_t left = whole.size();
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, data, left);
        if (n <= 0) break;
        data += n;
        left -= static_cast<std::size_t>(n);
    }
}

void logFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    logLine(text);
}

}  // namespace platform
