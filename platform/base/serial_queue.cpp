#include "platform/base/serial_queue.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>

#include "platform/base/guarded_call.h"

namespace platform {

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)), dropped_(label_ + " dropped a call") {
    thread_ = std::thread([this] { loop(); });
    // Thread names are at most 15 characters on Linux.
    pthread_setname_np(thread_.native_handle(), label_.substr(0, 15).c_str());
}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void SerialQueue::async(std::function<void()> call) {
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    wake_.notify_one();
}

void SerialQueue::sync(const std::function<void()>& call) {
    if (isCurrent()) {
        call();
        return;
    }
    std::mutex doneMutex;
    std::condition_variable doneCv;
    bool done = false;
    async([&] {
        // The waiter is let go however the call ends; an exception is the
        // queue's to log, below.
        struct Release {
            std::mutex& mutex;
            std::condition_variable& cv;
            bool& done;
            ~Release() {
                std::lock_guard lock(mutex);
                done = true;
                cv.notify_all();
            }
        } release{doneMutex, doneCv, done};
        call();
    });
    std::unique_lock lock(doneMutex);
    doneCv.wait(lock, [&] { return done; });
}

bool SerialQueue::isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

void SerialQueue::loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || !calls_.empty(); });
        if (calls_.empty()) return;  // stopping, and nothing left to run
        auto call = std::move(calls_.front());
        calls_.pop_front();
        lock.unlock();
        runGuarded(dropped_.c_str(), call);
        call = nullptr;  // what it holds goes before the next call, outside the lock
        lock.lock();
    }
}

void detachNewThread(std::function<void()> call) {
    std::thread([call = std::move(call)] { runGuarded("Background thread ended", call); }).detach();
}

void sleepForSeconds(double seconds) {
    if (seconds <= 0) return;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

void setCurrentThreadPriority(double priority) {
    if (priority < 0) priority = 0;
    if (priority > 1) priority = 1;
    // Map 0..1 onto nice 19..-20 for this thread only; raising it needs a right
    // that ordinary users lack, and then the call simply fails.
    const int niceValue = 19 - static_cast<int>(priority * 39.0 + 0.5);
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    (void)::setpriority(PRIO_PROCESS, tid, niceValue);
}

}  // namespace platform
