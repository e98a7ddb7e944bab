/*
 * Copies a file in two phases, so that the final name appears only over complete data. The bytes
 * first go into a hidden temporary file in the target folder and are synced; then numbered names
 * are tried until a rename that refuses to replace succeeds. The temporary file has to sit in that
 * same folder, because neither a rename nor a hard link can cross file systems. Once it exists,
 * the failure paths unlink it before leaving.
 */
#include "platform/media/unique_file_copy.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "platform/base/regular_file.h"

namespace platform {
namespace {

// Owns one file descriptor and closes it at the end of the scope; a negative value means none.
// Copying is barred, since two owners would close the same number twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

bool copyBytes(int from, int to, std::vector<char>& buffer) {
    for (;;) {
        const ssize_t n = ::read(from, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        // One write may take fewer bytes than asked: if 1000 were read and 600 written, the next
        // pass writes the remaining 400 from offset 600.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(to, buffer.data() + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                // A write of 0 bytes sets no errno, so one is supplied for the caller's message.
                if (w == 0) errno = ENOSPC;
                return false;
            }
            done += w;
        }
    }
}

// Gives `temporary` the name `final` unless that exists: EEXIST then.
int renameWithoutReplacing(const std::string& temporary, const std::string& final) {
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, final.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // An unsupported flag or call gives one of these two codes, so only they lead to the fallback;
    // others, EEXIST included, go back to the caller.
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the atomic form: a second link fails on an
    // existing name just the same.
    if (::link(temporary.c_str(), final.c_str()) != 0) return errno;
    ::unlink(temporary.c_str());
    return 0;
}

std::string describe(const std::string& what, int code) { return what + ": " + std::strerror(code); }

// A new hidden file in `folder`, with the mode any new file gets there
// (0666 less the umask), where mkstemp's would be readable by its owner only.
int createTemporary(const std::string& folder, const std::string& baseName, std::string& path) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Clock and process id help keep the names of different processes apart, the counter those
        // within one process. O_EXCL makes a remaining collision fail, and the loop tries another
        // name.
        const auto noise = static_cast<unsigned long long>(
            std::chrono::steady_clock::now().time_since_epoch().count() ^ (static_cast<long long>(::getpid()) << 20));
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "%llx%x", noise & 0xffffffULL, counter.fetch_add(1));
        path = folder + "/." + baseName + ".partial-" + suffix;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

std::optional<std::string> copyFileUnderNewName(const std::string& source, const std::string& folder,
                                                const std::string& baseName, const std::string& extension,
                                                std::string* error) {
    std::string reason;
    Descriptor in(openRegularFile(source, O_RDONLY, 0, reason));
    if (in.get() < 0) {
        if (error) *error = "cannot read " + source + ": " + reason;
        return std::nullopt;
    }
    std::vector<char> buffer(1 << 20);  // before the temporary file, which nothing may leave behind
    std::string temporary;
    Descriptor out(createTemporary(folder, baseName, temporary));
    if (out.get() < 0) {
        const int code = errno;
        if (error) *error = describe("cannot write in " + folder, code);
        return std::nullopt;
    }
    const bool copied = copyBytes(in.get(), out.get(), buffer) && ::fsync(out.get()) == 0;
    // Kept now, because the close below may overwrite errno.
    const int copyError = errno;
    // Closed here rather than by the destructor, since a close can report a late write error,
    // which must count as a failed copy.
    const bool closed = ::close(out.release()) == 0;
    if (!copied || !closed) {
        ::unlink(temporary.c_str());
        if (error) *error = describe("cannot copy into " + folder, copied ? errno : copyError);
        return std::nullopt;
    }
    try {
        for (int n = 1; n < 10000; ++n) {
            // For base name "clip" and extension ".mov" the tries run clip.mov, clip (2).mov, clip
            // (3).mov, and so on up to (9999).
            const std::string name = n == 1 ? baseName : baseName + " (" + std::to_string(n) + ")";
            const std::string final = folder + "/" + name + extension;
            const int result = renameWithoutReplacing(temporary, final);
            if (result == 0) {
                // Make the new name itself last.
                Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                if (dir.get() >= 0) ::fsync(dir.get());
                return final;
            }
            if (result != EEXIST) {
                ::unlink(temporary.c_str());
                if (error) *error = describe("cannot name the copy in " + folder, result);
                return std::nullopt;
            }
        }
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    ::unlink(temporary.c_str());
    if (error) *error = "no free name left in " + folder;
    return std::nullopt;
}

}  // namespace platform
