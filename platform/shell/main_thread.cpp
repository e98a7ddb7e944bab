#include "platform/shell/main_thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/base/guarded_call.h"

namespace platform {
namespace {

// Calls for the main thread wait here, under a lock of our own, and one wake-up
// at a time asks the run loop to drain them.
class Mailbox : public QObject {
    Q_OBJECT
public:
    // Everything below is guarded by this lock. `open` holds while an
    // application object exists: set as it is made, cleared as it starts to go,
    // so that no thread posts to an application being torn down.
    static std::mutex mutex;
    static Mailbox* open;
    static bool wakeQueued;
    static std::thread::id mainThread;
    static std::deque<std::function<void()>>& calls() {
        static auto* queued = new std::deque<std::function<void()>>;  // never destroyed, like the lock
        return *queued;
    }

public slots:
    void drain() {
        std::deque<std::function<void()>> now;
        {
            std::lock_guard lock(mutex);
            now.swap(calls());
            wakeQueued = false;
        }
        for (std::function<void()>& call : now) {
            runGuarded("Main thread call dropped", call);
            call = nullptr;  // what it holds goes now, not after the others
        }
    }
};

// Never destroyed: threads may still post while the process exits.
constinit std::mutex Mailbox::mutex;
constinit Mailbox* Mailbox::open = nullptr;
constinit bool Mailbox::wakeQueued = false;
std::thread::id Mailbox::mainThread;

void closeMailbox() {
    Mailbox* mailbox = nullptr;
    std::deque<std::function<void()>> dropped;  // let go of outside the lock
    {
        std::lock_guard lock(Mailbox::mutex);
        mailbox = std::exchange(Mailbox::open, nullptr);
        dropped.swap(Mailbox::calls());
        Mailbox::wakeQueued = false;
        Mailbox::mainThread = {};
    }
    delete mailbox;
}

// Runs in each application object's constructor, on the main thread; the
// first thing its destructor does is to close the mailbox again.
void openMailbox() {
    auto* mailbox = new Mailbox;
    {
        std::lock_guard lock(Mailbox::mutex);
        Mailbox::open = mailbox;
        Mailbox::mainThread = std::this_thread::get_id();
    }
    qAddPostRoutine(closeMailbox);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(openMailbox)

void dispatchToMainThread(std::function<void()> call) {
    if (!call) return;
    std::function<void()> dropped;  // let go of outside the lock
    std::lock_guard lock(Mailbox::mutex);
    if (Mailbox::open == nullptr) {
        dropped = std::move(call);  // no run loop: nothing would ever run it
        return;
    }
    Mailbox::calls().push_back(std::move(call));
    if (!Mailbox::wakeQueued) {
        // By name, so that Qt makes the event itself; posted under the lock, so
        // that the application cannot go meanwhile.
        QMetaObject::invokeMethod(Mailbox::open, "drain", Qt::QueuedConnection);
        Mailbox::wakeQueued = true;
    }
}

bool isMainThread() {
    std::lock_guard lock(Mailbox::mutex);
    return Mailbox::open != nullptr && std::this_thread::get_id() == Mailbox::mainThread;
}

}  // namespace platform

#include "main_thread.moc"
