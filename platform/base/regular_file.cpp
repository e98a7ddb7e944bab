/*
 * Opens a path only if it leads to a regular file, and otherwise returns -1 with the reason in
 * failure. The kind is checked by path before opening and again on the open descriptor, since the
 * path may lead elsewhere by then.
 */
#include "platform/base/regular_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

std::string notRegular(mode_t mode) { return std::string("it is ") + fileKindName(mode) + ", not a regular file"; }

}  // namespace

const char* fileKindName(mode_t mode) {
    switch (mode & S_IFMT) {
        case S_IFREG: return "a regular file";
        case S_IFDIR: return "a folder";
        case S_IFIFO: return "a named pipe";
        case S_IFCHR: return "a character device";
        case S_IFBLK: return "a block device";
        case S_IFSOCK: return "a socket";
        case S_IFLNK: return "a symbolic link";
    }
    return "not a file";
}

int openRegularFile(const std::string& path, int flags, mode_t mode, std::string& failure) {
    // Refused before opening: opening a device may act on it.
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file passes. A path that can't be
    // examined goes on to open, which lets creating flags work.
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        failure = notRegular(info.st_mode);
        return -1;
    }
    // Non-blocking, for a pipe put there since: opening one waits for its
    // other end, for ever when nobody comes.
    int fd;
    do fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // Saved because the stat below may overwrite errno.
        const int code = errno;
        failure = ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) ? notRegular(info.st_mode)
                                                                             : std::strerror(code);
        return -1;
    }
    const bool known = ::fstat(fd, &info) == 0;
    if (!known || !S_ISREG(info.st_mode)) {
        failure = known ? notRegular(info.st_mode) : std::strerror(errno);
        ::close(fd);
        return -1;
    }
    const int status = ::fcntl(fd, F_GETFL);
    // Non-blocking mode served the opening alone; the caller gets a blocking descriptor, even if
    // its own flags asked otherwise.
    if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    return fd;
}

}  // namespace platform
