#pragma once
#include <string>
#include <sys/types.h>

namespace platform {

// Opens `path` with `flags` (O_RDONLY, or O_WRONLY | O_CREAT | O_TRUNC, ...)
// only when it is a regular file, or is made as one. A named pipe, a device
// or a folder is refused without blocking on it, and the reason says what the
// path is: "it is a named pipe, not a regular file". A new file gets `mode`
// less the umask. The descriptor (close-on-exec), or -1 with the reason.
int openRegularFile(const std::string& path, int flags, mode_t mode, std::string& failure);

// What a file of this mode is: "a named pipe", "a folder", ...
const char* fileKindName(mode_t mode);

}  // namespace platform
