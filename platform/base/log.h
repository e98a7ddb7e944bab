#pragma once
#include <string_view>

namespace platform {

// Writes one line, whole, to standard error and to the system log. There are
// no levels: the application logs plain lines.
void logLine(std::string_view line);

// printf-style formatting of one log line.
void logFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

// For the catch-all at a boundary that C code or a thread's start calls:
// logs "<where>: <what the exception says>" as one line, without allocating,
// so that it works when memory has run out. Call it inside the catch block.
void logCaughtException(const char* where) noexcept;

}  // namespace platform
