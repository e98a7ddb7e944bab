/*
 * Gives FFmpeg a buffered sink over a file descriptor: the I/O context calls back into writePacket
 * and seek with this object as its opaque pointer, and sync pushes the buffer to the disk and
 * records the size reached. The first failure is kept in failedCode_, which later writes and syncs
 * check, so the file stays cut at the recorded size until open starts afresh.
 */
#include "platform/media/movie_file_output.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include "platform/base/log.h"
#include "platform/base/regular_file.h"

namespace platform {
namespace {
constexpr int bufferSize = 1 << 16;
}

MovieFileOutput::~MovieFileOutput() { close(); }

bool MovieFileOutput::open(const std::string& path, std::string* error) {
    close();
    std::string reason;
    fd_ = openRegularFile(path, O_WRONLY | O_CREAT | O_TRUNC, 0644, reason);
    if (fd_ < 0) {
        if (error) *error = "cannot create " + path + ": " + reason;
        return false;
    }
    wholeSize_ = 0;
    failedCode_ = 0;
    writeError_.clear();
    auto* buffer = static_cast<unsigned char*>(av_malloc(bufferSize));
    io_ = buffer ? avio_alloc_context(buffer, bufferSize, 1, this, nullptr, &writePacket, &seek) : nullptr;
    if (io_ == nullptr) {
        // The context takes over the buffer only when it is created, so a failure here leaves the
        // buffer to be freed by hand.
        av_free(buffer);
        if (error) *error = "out of memory";
        close();
        return false;
    }
    return true;
}

// A torn fragment would make a reader fail at the end of the movie: the file
// goes back to its last whole state, and stays so.
int MovieFileOutput::failWrite(int code) noexcept {
    if (failedCode_ == 0) {
        failedCode_ = code;
        // With 40000 bytes synced and a write failing at 52000, the file goes back to 40000;
        // before the first sync it goes back to 0.
        while (::ftruncate(fd_, wholeSize_) != 0 && errno == EINTR) {}
        try {
            // Copying the text can throw, which must not pass through FFmpeg's C code. failedCode_
            // is already set, so the failure still counts without its text.
            writeError_ = std::strerror(code);
        } catch (...) {
            logCaughtException("Movie file output");
        }
    }
    return AVERROR(failedCode_);
}

int MovieFileOutput::writePacket(void* opaque, uint8_t* bytes, int size) noexcept {
    auto* self = static_cast<MovieFileOutput*>(opaque);
    if (self->failedCode_ != 0) return AVERROR(self->failedCode_);
    int done = 0;
    while (done < size) {
        const ssize_t n = ::write(self->fd_, bytes + done, static_cast<size_t>(size - done));
        if (n < 0 && errno == EINTR) continue;
        // A write may take only part of the bytes, hence the loop; one that takes none would
        // repeat for ever, so it counts as a full disk.
        if (n <= 0) return self->failWrite(n < 0 ? errno : ENOSPC);
        done += static_cast<int>(n);
    }
    return size;
}

int64_t MovieFileOutput::seek(void* opaque, int64_t offset, int whence) noexcept {
    auto* self = static_cast<MovieFileOutput*>(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat info {};
        return fstat(self->fd_, &info) == 0 ? info.st_size : AVERROR(errno);
    }
    const off_t at = ::lseek(self->fd_, offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
}

bool MovieFileOutput::sync(std::string* error) {
    if (io_ == nullptr) return false;
    if (failedCode_ == 0) avio_flush(io_);
    // An error the context holds without failWrite having seen it must also stop wholeSize_ from
    // advancing.
    if (failedCode_ == 0 && io_->error < 0) failWrite(EIO);
    if (failedCode_ == 0 && ::fdatasync(fd_) != 0 && errno != EINVAL && errno != EROFS) failWrite(errno);
    if (failedCode_ != 0) {
        if (error) *error = writeError_.empty() ? "write failed" : writeError_;
        return false;
    }
    struct stat info {};
    if (::fstat(fd_, &info) == 0) wholeSize_ = info.st_size;
    return true;
}

void MovieFileOutput::close() {
    if (io_ != nullptr) {
        if (failedCode_ == 0) avio_flush(io_);
        // Freeing the context does not free its buffer, and FFmpeg may have replaced the one given
        // in open, so the current pointer is used.
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace platform
