/*
 * Drives the application through whole runs and compares the life-cycle events its delegate
 * received, in order, with an expected list. In most runs the launch callback posts a script to
 * the main thread; the script works from inside the event loop and has to end it, by a signal, a
 * closed window, a quit or a terminate, or the run would not return. Checks made inside a script
 * are mostly recorded as events too, so the final comparison covers them.
 */
#include "platform/shell/application.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QWidget>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/shell/device.h"
#include "platform/shell/key_window.h"
#include "platform/shell/main_thread.h"
#include "platform/shell/notification_center.h"
#include "support/stderr_capture.h"

namespace {

using platform::Application;

// Records the life cycle and runs a script once launched.
class RecordingDelegate : public platform::ApplicationDelegate {
public:
    // The delegate is handed over to the run, while the test reads the list after the run has
    // ended, so the list is held by reference and must outlive the delegate.
    RecordingDelegate(std::vector<std::string>& events, std::function<void()> script)
        : events_(events), script_(std::move(script)) {}
    bool didFinishLaunching() override {
        // The size goes into the event text, so one comparison shows both that the window exists
        // at launch and which device was picked, as in "launch 568x320" for phone4.
        QWidget* window = platform::keyWindow();
        events_.push_back(window != nullptr ? "launch " + std::to_string(window->width()) + "x" +
                                                  std::to_string(window->height())
                                            : "launch without window");
        // Posted rather than called, so the script starts from the event loop after this callback
        // has returned. That is why "active" stands before whatever the script causes.
        if (script_) platform::dispatchToMainThread(script_);
        return true;
    }
    void willResignActive() override { events_.push_back("resign"); }
    void didBecomeActive() override { events_.push_back("active"); }
    void didEnterBackground() override { events_.push_back("background"); }
    void willEnterForeground() override { events_.push_back("foreground"); }
    void willTerminate() override { events_.push_back("terminate"); }
    void didReceiveMemoryWarning() override { events_.push_back("memory"); }

private:
    std::vector<std::string>& events_;
    std::function<void()> script_;
};

int run(std::vector<std::string> arguments, std::vector<std::string>& events, std::function<void()> script) {
    std::vector<char*> argv;
    // The pointers lead into the strings of this by-value parameter, which live until
    // applicationMain returns. The closing null is not counted in argc.
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(arguments.size());
    return platform::applicationMain(argc, argv.data(), [&] {
        // Moving the script out leaves this factory good for one call only.
        return std::make_unique<RecordingDelegate>(events, std::move(script));
    });
}

using Events = std::vector<std::string>;

// The script sends the signals from within the running loop. SIGTERM followed by SIGINT must still
// give a single "terminate".
TEST(ApplicationMain, TerminationSignalsEndTheLoopCleanlyOnce) {
    struct Case {
        const char* how;
        std::function<void()> send;
    };
    const Case cases[] = {
        {"raise SIGTERM", [] { raise(SIGTERM); }},
        {"kill SIGINT", [] { kill(getpid(), SIGINT); }},
        {"two signals", [] { raise(SIGTERM); raise(SIGINT); }},
    };
    for (const Case& c : cases) {
        Events events;
        const int status = run({"camera", "--device=phone4", "-reverse"}, events, c.send);
        EXPECT_EQ(status, 0) << c.how;
        EXPECT_EQ(events, (Events{"launch 568x320", "active", "terminate"})) << c.how;
        EXPECT_EQ(platform::keyWindow(), nullptr) << "the window goes with the loop";
    }
    // The process's own handling is back afterwards.
    struct sigaction now {};
    // With a null new action, sigaction only reads the current handling and leaves it as it is.
    sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

TEST(ApplicationMain, ClosingTheWindowTerminatesOnce) {
    Events events;
    // Without a --device argument the window comes up at 1024x768.
    const int status = run({"camera"}, events, [] {
        platform::keyWindow()->close();
        Application::shared().terminate();  // a second request changes nothing
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(events, (Events{"launch 1024x768", "active", "terminate"}));
}

TEST(ApplicationMain, QuittingTheLoopStillDeliversTermination) {
    Events events;
    // Quitting leaves the loop without a call to terminate, yet the delegate must have heard of
    // the end by the time the run returns.
    run({"camera", "--device=phone"}, events, [] { QCoreApplication::quit(); });
    EXPECT_EQ(events, (Events{"launch 480x320", "active", "terminate"}));
}

TEST(ApplicationMain, SleepAndLockResignActiveOnceAndPostTheNotification) {
    Events events;
    int notifications = 0;
    int observer = 0;
    // The address of the local int serves as the observer's identity. The default center outlives
    // this test and the handler refers to locals, so the observer has to be removed before the
    // function ends.
    platform::NotificationCenter::defaultCenter().addObserver(
        &observer, platform::applicationWillResignActiveNotification,
        [&](const platform::Notification&) { events.push_back("notification"); ++notifications; });
    run({"camera"}, events, [&] {
        Application& app = Application::shared();
        app.systemWillSleep(true);
        app.systemWillSleep(true);   // repeated: nothing new
        app.sessionLocked(true);     // asleep and locked: still inactive
        app.systemWillSleep(false);  // awake but locked: inactive
        // This marks the place in the list: "woke" coming before the second "active" shows that
        // waking while locked did not reactivate the application and that unlocking did.
        events.push_back("woke");
        app.sessionLocked(false);    // active again
        app.sessionLocked(false);
        app.terminate();
    });
    platform::NotificationCenter::defaultCenter().removeObserver(&observer);
    // The delegate's "resign" stands before "notification", so the delegate hears of the change
    // before the observers do.
    EXPECT_EQ(events, (Events{"launch 1024x768", "active", "resign", "notification", "woke", "active", "terminate"}));
    EXPECT_EQ(notifications, 1);
}

TEST(ApplicationMain, BackgroundAndMemoryWarningReachTheDelegate) {
    Events events;
    run({"camera"}, events, [] {
        Application& app = Application::shared();
        app.enterBackground();  // resigns first
        app.enterForeground();
        // Only one "active" follows "foreground" in the expected list, so this call and
        // enterForeground together activate the application once.
        app.becomeActive();
        app.receiveMemoryWarning();
        app.terminate();
    });
    EXPECT_EQ(events, (Events{"launch 1024x768", "active", "resign", "background", "foreground", "active", "memory",
                              "terminate"}));
}

TEST(ApplicationMain, RootViewFillsTheKeyWindow) {
    Events events;
    run({"camera", "--device=phone"}, events, [&] {
        // Both views are made without parent or size, so the 480x320 geometry checked below has to
        // come from being set as the root view.
        auto* first = new QWidget;
        auto* second = new QWidget;
        platform::setRootView(first);
        // The script itself runs inside the loop, so pending layout and show events would wait
        // until it returned if they were not processed here.
        QCoreApplication::processEvents();
        // A failed condition leaves its entry out of the list, which then fails the comparison
        // after the run.
        if (first->geometry() == QRect(0, 0, 480, 320) && first->isVisible()) events.push_back("first fills");
        platform::setRootView(second);
        QCoreApplication::processEvents();
        if (second->geometry() == QRect(0, 0, 480, 320) && !first->isVisible()) events.push_back("second replaces");
        Application::shared().terminate();
    });
    EXPECT_EQ(events, (Events{"launch 480x320", "active", "first fills", "second replaces", "terminate"}));
}

TEST(ApplicationMain, TheRootViewLiesUnderWhatIsAlreadyOverTheWindow) {
    Events events;
    run({"camera", "--device=phone"}, events, [&] {
        // As an alert that a screen's start-up puts up before its view is in.
        auto* over = new QWidget(platform::keyWindow());
        over->setGeometry(100, 100, 200, 100);
        over->show();
        auto* view = new QWidget;
        platform::setRootView(view);
        QCoreApplication::processEvents();
        // The overlay spans x 100 to 299 and y 100 to 199, so the point (200, 150) lies in both it
        // and the root view. childAt returns the topmost child there, which must be the overlay
        // although the root view came later.
        if (platform::keyWindow()->childAt(200, 150) == over) events.push_back("still over");
        Application::shared().terminate();
    });
    EXPECT_EQ(events, (Events{"launch 480x320", "active", "still over", "terminate"}));
}

TEST(ApplicationMain, TerminatingDuringLaunchSkipsTheLoop) {
    Events events;
    std::vector<char*> argv;
    std::string name = "camera";
    argv.push_back(name.data());
    argv.push_back(nullptr);
    int argc = 1;
    struct Quick : platform::ApplicationDelegate {
        Events& events;
        explicit Quick(Events& e) : events(e) {}
        bool didFinishLaunching() override {
            // This asks for the end before the loop has begun. Becoming active would be recorded
            // below, so a lone "terminate" in the list shows that the application went straight
            // from launch to its end.
            Application::shared().terminate();
            return true;
        }
        void didBecomeActive() override { events.push_back("active"); }
        void willTerminate() override { events.push_back("terminate"); }
    };
    platform::applicationMain(argc, argv.data(), [&] { return std::make_unique<Quick>(events); });
    EXPECT_EQ(events, (Events{"terminate"}));
}

TEST(ApplicationMain, WhatTheDelegateThrowsIsLoggedAndTheEventStillTakesEffect) {
    struct Throwing : platform::ApplicationDelegate {
        Events& events;
        explicit Throwing(Events& e) : events(e) {}
        bool didFinishLaunching() override {
            platform::dispatchToMainThread([this] {
                Application::shared().systemWillSleep(true);
                // This line is reached only if the exception from willResignActive was caught
                // inside systemWillSleep. Recording "inactive" then shows that the state changed
                // in spite of it.
                events.push_back(Application::shared().state() == Application::State::Inactive ? "inactive"
                                                                                                : "still active");
                Application::shared().terminate();
            });
            return true;
        }
        void willResignActive() override { throw std::runtime_error("the camera is gone"); }
        void willTerminate() override {
            // Recorded before the throw, so the list shows the callback was reached even though it
            // does not finish.
            events.push_back("terminate");
            throw std::runtime_error("the movie is gone");
        }
    };
    Events events;
    std::string name = "camera";
    char* argv[] = {name.data(), nullptr};
    int argc = 1;
    testsupport::StderrCapture log;
    const int status = platform::applicationMain(argc, argv, [&] { return std::make_unique<Throwing>(events); });
    const std::string text = log.text();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(events, (Events{"inactive", "terminate"})) << "the loop ended after will-terminate";
    EXPECT_NE(text.find("the camera is gone"), std::string::npos) << text;
    EXPECT_NE(text.find("the movie is gone"), std::string::npos) << text;
}

TEST(ApplicationState, EventsOutsideARunChangeNothing) {
    Application& app = Application::shared();
    // An ASSERT, because the calls below mean something only while no run is in progress. It also
    // requires that runs made by earlier tests have put the state back.
    ASSERT_EQ(app.state(), Application::State::NotRunning);
    app.systemWillSleep(true);
    app.systemWillSleep(false);
    app.terminate();
    EXPECT_EQ(app.state(), Application::State::NotRunning);
}

}  // namespace
