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

namespace platform {
namespace {
constexpr int bufferSize = 1 << 16;
}

MovieFileOutput::~MovieFileOutput() { close(); }

bool MovieFileOutput::open(const std::string& path, std::string* error) {
    close();
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        if (error) *error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    if (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (error) *error = path + " is not a regular file";
        close();
        return false;
    }
    auto* buffer = static_cast<unsigned char*>(av_malloc(bufferSize));
    io_ = buffer ? avio_alloc_context(buffer, bufferSize, 1, this, nullptr, &writePacket, &seek) : nullptr;
    if (io_ == nullptr) {
        av_free(buffer);
        if (error) *error = "out of memory";
        close();
        return false;
    }
    return true;
}

int MovieFileOutput::writePacket(void* opaque, uint8_t* bytes, int size) {
    auto* self = static_cast<MovieFileOutput*>(opaque);
    int done = 0;
    while (done < size) {
        const ssize_t n = ::write(self->fd_, bytes + done, static_cast<size_t>(size - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int code = n < 0 ? errno : ENOSPC;
            if (self->writeError_.empty()) self->writeError_ = std::strerror(code);
            return AVERROR(code);
        }
        done += static_cast<int>(n);
    }
    return size;
}

int64_t MovieFileOutput::seek(void* opaque, int64_t offset, int whence) {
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
    avio_flush(io_);
    if (io_->error < 0 || !writeError_.empty()) {
        if (error) *error = writeError_.empty() ? "write failed" : writeError_;
        return false;
    }
    if (::fdatasync(fd_) != 0 && errno != EINVAL && errno != EROFS) {
        if (error) *error = std::strerror(errno);
        return false;
    }
    return true;
}

void MovieFileOutput::close() {
    if (io_ != nullptr) {
        avio_flush(io_);
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace platform
