// The desktop's D-Bus events reach the application: private buses stand in
// for the system and session buses, and fake login1 and screen-saver services
// send the signals and answer the inhibit calls.
#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/shell/application.h"
#include "platform/shell/idle_timer.h"
#include "platform/shell/main_thread.h"

namespace {

// A private bus daemon for the length of the test.
struct PrivateBus {
    std::string address;
    int pid = 0;

    bool start() {
        FILE* out = ::popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null", "r");
        if (out == nullptr) return false;
        char line[512];
        if (std::fgets(line, sizeof line, out) != nullptr) address = line;
        if (std::fgets(line, sizeof line, out) != nullptr) pid = std::atoi(line);
        ::pclose(out);
        while (!address.empty() && (address.back() == '\n' || address.back() == ' ')) address.pop_back();
        return !address.empty() && pid > 0;
    }
    ~PrivateBus() {
        if (pid > 0) ::kill(pid, SIGTERM);
    }
};

// The screen saver's inhibit interface, served on a thread of its own so that
// the application's blocking call can be answered.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    // The test reads the calls from the main thread, under the lock; the saver
    // goes on its own thread, and lets them go under the lock as well.
    ~FakeScreenSaver() override {
        std::lock_guard lock(mutex);
        calls.clear();
    }
    std::mutex mutex;
    std::vector<std::string> calls;
public slots:
    uint Inhibit(const QString& application, const QString& reason) {
        std::lock_guard lock(mutex);
        calls.push_back("Inhibit " + application.toStdString() + ": " + reason.toStdString());
        return 42;
    }
    void UnInhibit(uint cookie) {
        std::lock_guard lock(mutex);
        calls.push_back("UnInhibit " + std::to_string(cookie));
    }
};

class Recorder : public platform::ApplicationDelegate {
public:
    Recorder(std::vector<std::string>& events, std::function<void()> script) : events_(events), script_(script) {}
    bool didFinishLaunching() override {
        platform::dispatchToMainThread(script_);
        return true;
    }
    void willResignActive() override { events_.push_back("resign"); }
    void didBecomeActive() override { events_.push_back("active"); }
    void willTerminate() override { events_.push_back("terminate"); }

private:
    std::vector<std::string>& events_;
    std::function<void()> script_;
};

int count(const std::vector<std::string>& events, const std::string& what) {
    return static_cast<int>(std::count(events.begin(), events.end(), what));
}

// Sends `signal` until `done` holds (the watcher may learn of the sender's
// name a moment after it appears); false after a generous bound.
bool sendUntil(QDBusConnection& bus, const QDBusMessage& signal, const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 10000) return false;
        bus.send(signal);
        QElapsedTimer pause;
        pause.start();
        while (!done() && pause.elapsed() < 50) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

TEST(DesktopBus, SleepLockAndScreenSaverInhibition) {
    // Qt keeps the process's system and session bus connections for good.
    static bool ranBefore = false;
    if (ranBefore) GTEST_SKIP() << "the buses can be replaced once per process";
    ranBefore = true;
    PrivateBus system, session;
    if (!system.start() || !session.start()) GTEST_SKIP() << "no dbus-daemon on this machine";
    setenv("DBUS_SYSTEM_BUS_ADDRESS", system.address.c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", session.address.c_str(), 1);

    std::vector<std::string> events;
    std::vector<std::string> saverCalls;
    bool scriptDone = false;
    auto script = [&] {
        QDBusConnection login1 = QDBusConnection::connectToBus(QString::fromStdString(system.address), "fakeLogin1");
        QDBusConnection desktop = QDBusConnection::connectToBus(QString::fromStdString(session.address), "fakeDesktop");
        ASSERT_TRUE(login1.registerService("org.freedesktop.login1"));
        ASSERT_TRUE(desktop.registerService("org.freedesktop.ScreenSaver"));
        // The saver serves on its own thread and is destroyed there, once the
        // thread has finished.
        QThread saverThread;
        auto* saver = new FakeScreenSaver;
        saver->moveToThread(&saverThread);
        QObject::connect(&saverThread, &QThread::finished, saver, &QObject::deleteLater);
        saverThread.start();
        ASSERT_TRUE(desktop.registerObject("/org/freedesktop/ScreenSaver", saver, QDBusConnection::ExportAllSlots));

        auto sleep = [](bool sleeping) {
            QDBusMessage m = QDBusMessage::createSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                                        "PrepareForSleep");
            m << sleeping;
            return m;
        };
        auto saverActive = [](bool active) {
            QDBusMessage m = QDBusMessage::createSignal("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
                                                        "ActiveChanged");
            m << active;
            return m;
        };
        EXPECT_TRUE(sendUntil(login1, sleep(true), [&] { return count(events, "resign") == 1; }));
        EXPECT_TRUE(sendUntil(login1, sleep(false), [&] { return count(events, "active") == 2; }));
        EXPECT_TRUE(sendUntil(desktop, saverActive(true), [&] { return count(events, "resign") == 2; }));
        EXPECT_TRUE(sendUntil(desktop, saverActive(false), [&] { return count(events, "active") == 3; }));

        platform::setIdleTimerDisabled(true);
        platform::setIdleTimerDisabled(false);
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            {
                std::lock_guard lock(saver->mutex);
                if (saver->calls.size() >= 2 || clock.elapsed() > 10000) {
                    saverCalls = saver->calls;
                    break;
                }
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        desktop.unregisterObject("/org/freedesktop/ScreenSaver");
        saverThread.quit();
        saverThread.wait();
        QDBusConnection::disconnectFromBus("fakeLogin1");
        QDBusConnection::disconnectFromBus("fakeDesktop");
        scriptDone = true;
        platform::Application::shared().terminate();
    };
    std::string name = "camera";
    char* argv[] = {name.data(), nullptr};
    int argc = 1;
    platform::applicationMain(argc, argv, [&] { return std::make_unique<Recorder>(events, script); });
    EXPECT_TRUE(scriptDone);
    EXPECT_EQ(events, (std::vector<std::string>{"active", "resign", "active", "resign", "active", "terminate"}));
    ASSERT_EQ(saverCalls.size(), 2u);
    EXPECT_EQ(saverCalls[0].rfind("Inhibit ", 0), 0u) << saverCalls[0];
    EXPECT_EQ(saverCalls[1], "UnInhibit 42");
}

}  // namespace

#include "shell_dbus_test.moc"
