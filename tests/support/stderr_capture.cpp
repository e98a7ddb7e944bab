/*
 * Points descriptor 2 at an already unlinked temporary file and reads that file back by offset
 * while writers carry on.
 */
#include "stderr_capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "wait_until.h"

namespace testsupport {

StderrCapture::StderrCapture() {
    char name[] = "/tmp/stderr_capture_XXXXXX";
    file_ = ::mkstemp(name);
    if (file_ < 0) throw std::runtime_error("no temporary file for standard error");
    ::unlink(name);
    // Text buffered earlier must go to the old destination, not into the capture.
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    ::dup2(file_, STDERR_FILENO);
}

StderrCapture::~StderrCapture() {
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    ::close(file_);
}

std::string StderrCapture::text() const {
    std::string all;
    char buffer[4096];
    for (off_t at = 0;;) {
        // After dup2 both descriptors share one file offset; pread leaves it alone, so reading
        // never moves where the next write lands.
        const ssize_t n = ::pread(file_, buffer, sizeof buffer, at);
        if (n <= 0) break;
        all.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
    return all;
}

std::size_t StderrCapture::lineCount() const {
    const std::string all = text();
    // An unfinished last line does not count: "a\nb" gives 1.
    return static_cast<std::size_t>(std::count(all.begin(), all.end(), '\n'));
}

bool StderrCapture::waitForLines(std::size_t lines, std::chrono::milliseconds bound) const {
    // Each look rereads the whole file; extra lines also end the wait.
    return waitUntil([&] { return lineCount() >= lines; }, bound);
}

}  // namespace testsupport
