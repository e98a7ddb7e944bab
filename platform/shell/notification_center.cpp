#include "platform/shell/notification_center.h"

#include <algorithm>

namespace platform {

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

void NotificationCenter::addObserver(const void* observer, const std::string& name, Handler handler,
                                     const void* sender) {
    auto entry = std::make_shared<Entry>(Entry{observer, name, sender, std::move(handler), false, {}});
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
}

void NotificationCenter::removeObserver(const void* observer, const std::string& name) {
    std::vector<std::shared_ptr<Entry>> removed;  // their handlers go after the lock
    std::unique_lock lock(mutex_);
    std::erase_if(entries_, [&](const std::shared_ptr<Entry>& e) {
        if (e->observer != observer || (!name.empty() && e->name != name)) return false;
        e->removed = true;
        removed.push_back(e);
        return true;
    });
    // A handler that removes itself (or is removed by a handler it posts to) is
    // on this thread's stack: only the other threads are waited for.
    const std::thread::id self = std::this_thread::get_id();
    handlerReturned_.wait(lock, [&] {
        for (const auto& e : removed) {
            if (std::any_of(e->running.begin(), e->running.end(), [&](std::thread::id id) { return id != self; }))
                return false;
        }
        return true;
    });
}

void NotificationCenter::post(const std::string& name, const void* sender) {
    // Handlers run without the lock, so that they may add or remove observers.
    std::vector<std::shared_ptr<Entry>> matching;
    {
        std::lock_guard lock(mutex_);
        for (const auto& e : entries_) {
            if (e->name == name && (e->sender == nullptr || e->sender == sender)) matching.push_back(e);
        }
    }
    const Notification note{name, sender};
    const std::thread::id self = std::this_thread::get_id();
    for (const auto& e : matching) {
        {
            std::lock_guard lock(mutex_);
            if (e->removed) continue;  // removed by an earlier handler of this post
            e->running.push_back(self);
        }
        // Marked done however the handler ends.
        struct Done {
            NotificationCenter& center;
            Entry& entry;
            std::thread::id self;
            ~Done() {
                {
                    std::lock_guard lock(center.mutex_);
                    entry.running.erase(std::find(entry.running.begin(), entry.running.end(), self));
                }
                center.handlerReturned_.notify_all();
            }
        } done{*this, *e, self};
        e->handler(note);
    }
}

}  // namespace platform
