#include "platform/shell/notification_center.h"

#include <algorithm>

namespace platform {

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

void NotificationCenter::addObserver(const void* observer, const std::string& name, Handler handler,
                                     const void* sender) {
    std::lock_guard lock(mutex_);
    entries_.push_back(Entry{observer, name, sender, std::move(handler)});
}

void NotificationCenter::removeObserver(const void* observer, const std::string& name) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const Entry& e) { return e.observer == observer && (name.empty() || e.name == name); });
}

void NotificationCenter::post(const std::string& name, const void* sender) {
    // Handlers run without the lock, so that they may add or remove observers.
    std::vector<Handler> handlers;
    {
        std::lock_guard lock(mutex_);
        for (const Entry& e : entries_) {
            if (e.name == name && (e.sender == nullptr || e.sender == sender)) handlers.push_back(e.handler);
        }
    }
    const Notification note{name, sender};
    for (const auto& h : handlers) h(note);
}

}  // namespace platform
