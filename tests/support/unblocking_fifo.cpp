#include "support/unblocking_fifo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

UnblockingFifo::UnblockingFifo(std::string path, std::chrono::milliseconds patience) : path_(std::move(path)) {
    ::unlink(path_.c_str());
    made_ = ::mkfifo(path_.c_str(), 0600) == 0;
    if (made_) watcher_ = std::thread([this, patience] { watch(patience); });
}

UnblockingFifo::~UnblockingFifo() {
    returnedInTime();
    if (readEnd_ >= 0) ::close(readEnd_);
    ::unlink(path_.c_str());
}

bool UnblockingFifo::returnedInTime() {
    {
        std::lock_guard lock(mutex_);
        done_ = true;
    }
    wake_.notify_all();
    if (watcher_.joinable()) watcher_.join();
    return made_ && !lateLetGo_;
}

void UnblockingFifo::watch(std::chrono::milliseconds patience) {
    std::unique_lock lock(mutex_);
    if (wake_.wait_for(lock, patience, [&] { return done_; })) return;
    lateLetGo_ = true;
    // From now on, until the test is done: a waiting reader gets a writer
    // that leaves at once, a waiting writer gets a reader that stays.
    while (!wake_.wait_for(lock, std::chrono::milliseconds(10), [&] { return done_; })) {
        const int writeEnd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writeEnd >= 0) ::close(writeEnd);
        if (readEnd_ < 0) readEnd_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
}

}  // namespace testsupport
