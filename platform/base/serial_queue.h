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
// A call that throws is dropped with one log line naming the queue, and the
// queue goes on with the next; sync() returns once it has been dropped.
class SerialQueue {
public:
    explicit SerialQueue(std::string label);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return label_; }
    void async(std::function<void()> call);  // returns at once
    // Returns once the call has run. On the queue's own thread it runs at once,
    // and what it throws reaches the caller.
    void sync(const std::function<void()>& call);
    bool isCurrent() const;  // true on the queue's own thread

private:
    void loop();

    std::string label_;
    std::string dropped_;  // the log's words for a call that threw, made before memory can run out
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> calls_;
    bool stopping_ = false;
    std::thread thread_;
};

// Runs `call` on a new background thread of its own, detached; what it throws
// is logged and ends the thread.
void detachNewThread(std::function<void()> call);

// Sleeps the calling thread.
void sleepForSeconds(double seconds);

// Asks for a priority between 0.0 (lowest) and 1.0 (highest) for the calling
// thread; the system may refuse, and a refusal is ignored.
void setCurrentThreadPriority(double priority);

}  // namespace platform
