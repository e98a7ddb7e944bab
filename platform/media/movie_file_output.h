#pragma once
#include <string>

struct AVIOContext;

namespace platform {

// The byte sink of a movie file: an FFmpeg I/O context over a file descriptor
// of our own, so that written fragments can be forced to the disk and write
// failures (a full disk) come back with their reason.
class MovieFileOutput {
public:
    MovieFileOutput() = default;
    ~MovieFileOutput();
    MovieFileOutput(const MovieFileOutput&) = delete;
    MovieFileOutput& operator=(const MovieFileOutput&) = delete;

    // Creates the file, or empties an existing one. False with the reason.
    bool open(const std::string& path, std::string* error);
    AVIOContext* context() const { return io_; }
    // Pushes buffered bytes to the file and the file to the disk.
    bool sync(std::string* error);
    // The reason of the first failed write, empty while none failed.
    const std::string& writeError() const { return writeError_; }
    void close();

private:
    static int writePacket(void* opaque, uint8_t* bytes, int size);
    static int64_t seek(void* opaque, int64_t offset, int whence);

    int fd_ = -1;
    AVIOContext* io_ = nullptr;
    std::string writeError_;
};

}  // namespace platform
