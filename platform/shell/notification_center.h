#pragma once
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

struct Notification {
    std::string name;
    const void* sender = nullptr;
};

// Named notifications from any sender, delivered synchronously on the thread
// that posts them, to every observer registered for the name.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    // `observer` is only an identity for removal; `sender` null means any sender.
    void addObserver(const void* observer, const std::string& name, Handler handler,
                     const void* sender = nullptr);
    // Removes the observer's registrations for `name`, or all of them when empty.
    void removeObserver(const void* observer, const std::string& name = {});
    void post(const std::string& name, const void* sender = nullptr);

private:
    struct Entry {
        const void* observer;
        std::string name;
        const void* sender;
        Handler handler;
    };
    std::mutex mutex_;
    std::vector<Entry> entries_;
};

}  // namespace platform
