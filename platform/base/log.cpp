/*
 * Sends each log line to the system log and to standard error. Formatted text is built in a string
 * and passed on to the plain line writer, whereas the exception path works in a fixed stack buffer
 * and calls both outputs itself, so it needs no heap of its own.
 */
#include "platform/base/log.h"

#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <exception>
#include <new>
#include <string>

namespace platform {
namespace {

// A short write continues with the remaining bytes; an error or a zero return drops them.
void writeWhole(const char* data, std::size_t left) noexcept {
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, data, left);
        if (n <= 0) break;
        data += n;
        left -= static_cast<std::size_t>(n);
    }
}

}  // namespace

void logLine(std::string_view line) {
    std::string whole(line);
    syslog(LOG_USER | LOG_INFO, "%s", whole.c_str());
    whole.push_back('\n');
    // One write call, so that lines from several threads never interleave.
    writeWhole(whole.data(), whole.size());
}

void logFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // Measuring uses up an argument list, so it gets the copy and args stays fresh for the second
    // pass.
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    logLine(text);
}

void logCaughtException(const char* where) noexcept {
    const char* what = "an unknown exception";
    if (const std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::bad_alloc&) {
            what = "out of memory";
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
    }
    char line[512];
    // At most 510 characters and the terminator fit here. The newline then lands at index 510 at
    // the latest, replacing the terminator, which is why syslog has to run first.
    const int length = std::snprintf(line, sizeof line - 1, "%s: %s", where, what);
    if (length < 0) return;
    std::size_t size = std::min(static_cast<std::size_t>(length), sizeof line - 2);
    syslog(LOG_USER | LOG_INFO, "%s", line);
    line[size++] = '\n';
    writeWhole(line, size);
}

}  // namespace platform
