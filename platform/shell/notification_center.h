#pragma once
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {

struct Notification {
    std::string name;
    const void* sender = nullptr;
};

// Named notifications from any sender, delivered synchronously on the thread
// that posts them, to every observer registered for the name. Safe from any
// thread.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    // `observer` is only an identity for removal; `sender` null means any sender.
    void addObserver(const void* observer, const std::string& name, Handler handler,
                     const void* sender = nullptr);
    // Removes the observer's registrations for `name`, or all of them when empty.
    // Returns once none of their handlers runs on another thread any more, so
    // that the observer may be destroyed then; a handler may remove itself.
    void removeObserver(const void* observer, const std::string& name = {});
    void post(const std::string& name, const void* sender = nullptr);

private:
    struct Entry {
        const void* observer;
        std::string name;
        const void* sender;
        Handler handler;
        bool removed = false;
        std::vector<std::thread::id> running;  // threads inside the handler now
    };
    std::mutex mutex_;  // guards the entries and their fields
    std::condition_variable handlerReturned_;
    std::vector<std::shared_ptr<Entry>> entries_;
};

}  // namespace platform
