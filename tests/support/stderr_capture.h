#pragma once
#include <chrono>
#include <cstddef>
#include <string>

namespace testsupport {

// Sends standard error (the log's own stream) to a temporary file for the
// object's life, so that a test can read what has been logged so far and
// wait for lines that another thread writes. Not to be mixed with
// GoogleTest's own capture.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    std::string text() const;
    std::size_t lineCount() const;
    // Waits until `lines` whole lines have been written; false if they have
    // not after a generous bound (a hang guard, not a timing requirement).
    bool waitForLines(std::size_t lines, std::chrono::milliseconds bound = std::chrono::seconds(10)) const;

private:
    int saved_ = -1;
    int file_ = -1;
};

}  // namespace testsupport
