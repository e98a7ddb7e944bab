#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace testsupport {

// A named pipe for a test. Opening a pipe waits for its other end; should a
// call wait on it longer than `patience`, this opens the other end (and
// lets it go again at once for a reader, which then sees the end of the
// data), so that the call fails instead of hanging the test.
class UnblockingFifo {
public:
    UnblockingFifo(std::string path, std::chrono::milliseconds patience);
    ~UnblockingFifo();
    UnblockingFifo(const UnblockingFifo&) = delete;
    UnblockingFifo& operator=(const UnblockingFifo&) = delete;

    bool made() const { return made_; }
    const std::string& path() const { return path_; }
    // Called once the call on the pipe has returned: true when it returned
    // within the patience, without being let go.
    bool returnedInTime();

private:
    void watch(std::chrono::milliseconds patience);

    std::string path_;
    bool made_ = false;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    bool lateLetGo_ = false;
    int readEnd_ = -1;
    std::thread watcher_;
};

}  // namespace testsupport
