#pragma once
#include <cstdint>
#include <string>
#include <sys/types.h>

struct AVIOContext;

namespace platform {

// The byte sink of a movie file: an FFmpeg I/O context over a file descriptor
// of our own, so that written fragments can be forced to the disk and write
// failures (a full disk) come back with their reason. When a write fails, the
// file is cut back to the end of what was last synced whole, so that what is
// left on the disk is a movie that reads without an error; nothing more is
// written to it then. Used by one thread at a time.
class MovieFileOutput {
public:
    MovieFileOutput() = default;
    ~MovieFileOutput();
    MovieFileOutput(const MovieFileOutput&) = delete;
    MovieFileOutput& operator=(const MovieFileOutput&) = delete;

    // Creates the file, or empties an existing one; only a regular file (a
    // named pipe would block). False with the reason.
    bool open(const std::string& path, std::string* error);
    AVIOContext* context() const { return io_; }
    // Pushes buffered bytes to the file and the file to the disk; what is in
    // the file then is whole.
    bool sync(std::string* error);
    // The reason of the first failed write, empty while none failed.
    const std::string& writeError() const { return writeError_; }
    void close();

private:
    static int writePacket(void* opaque, uint8_t* bytes, int size) noexcept;
    static int64_t seek(void* opaque, int64_t offset, int whence) noexcept;
    int failWrite(int code) noexcept;

    int fd_ = -1;
    AVIOContext* io_ = nullptr;
    off_t wholeSize_ = 0;  // the file's size at the last sync
    int failedCode_ = 0;   // errno of the first failed write
    std::string writeError_;
};

}  // namespace platform
