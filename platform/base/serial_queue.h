#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

// A serial dispatch queue: calls run one at a time, in the order queued, on a
// thread of the queue's own. Destroying the queue runs what is queued first.
class SerialQueue {
public:
    explicit SerialQueue(std::string label);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return label_; }
    void async(std::function<void()> call);  // returns at once
    void sync(const std::function<void()>& call);  // returns once the call has run
    bool isCurrent() const;  // true on the queue's own thread

private:
    void loop();

    std::string label_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> calls_;
    bool stopping_ = false;
    std::thread thread_;
};

// Runs `call` on a new background thread of its own, detached.
void detachNewThread(std::function<void()> call);

// Sleeps the calling thread.
void sleepForSeconds(double seconds);

// Asks for a priority between 0.0 (lowest) and 1.0 (highest) for the calling
// thread; the system may refuse, and a refusal is ignored.
void setCurrentThreadPriority(double priority);

}  // namespace platform
