#pragma once
#include <functional>
#include <memory>

class QWidget;

namespace platform {

class ViewController;

// Posted to the default notification centre just before the application
// resigns active (the system is about to sleep or the session locks).
inline constexpr const char* applicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";

// The program's application delegate: told of the application's life cycle,
// always on the main thread. Every event has an empty default.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    // The key window exists (keyWindow()) and is shown once this returns.
    virtual bool didFinishLaunching() { return true; }
    virtual void willResignActive() {}
    virtual void didEnterBackground() {}
    virtual void willEnterForeground() {}
    virtual void didBecomeActive() {}
    // Delivered once, before the run loop ends; work done here (saving a
    // recording) completes before the process exits.
    virtual void willTerminate() {}
    virtual void didReceiveMemoryWarning() {}
};

using ApplicationDelegateFactory = std::function<std::unique_ptr<ApplicationDelegate>()>;

// The program entry: reads the program's options (program_options.h). Help
// is printed, and wrong options are refused with one line and exit status 2,
// before anything else; without a display it says so and returns 1. Otherwise
// it makes the key window with the device's landscape size, makes the
// delegate, delivers the launch and runs the main run loop until the
// application terminates. Returns the exit status.
int applicationMain(int argc, char** argv, const ApplicationDelegateFactory& makeDelegate);

// The life-cycle state of the running application. The desktop's events reach
// the delegate through these; each is delivered only when it changes the state,
// so an event that repeats reaches the delegate once.
class Application {
public:
    enum class State { NotRunning, Active, Inactive, Background, Terminated };

    static Application& shared();

    State state() const { return state_; }
    ApplicationDelegate* delegate() const { return delegate_; }

    // Called by the shell's event sources (window close, logout, signals, the
    // session's sleep and lock); tests call them directly.
    void resignActive();     // Active -> Inactive; tells the delegate, then posts the notification
    void becomeActive();     // Inactive -> Active
    void enterBackground();  // Inactive -> Background
    void enterForeground();  // Background -> Inactive
    void receiveMemoryWarning();
    // Delivers will-terminate once and ends the run loop.
    void terminate();

    // What the D-Bus watchers call: `sleeping` true before the system sleeps,
    // false after it wakes; `locked` for the session's lock and unlock.
    void systemWillSleep(bool sleeping);
    void sessionLocked(bool locked);

private:
    friend int applicationMain(int, char**, const ApplicationDelegateFactory&);
    void launch(ApplicationDelegate* delegate);
    void finish();
    // Inactive while the system sleeps or the session is locked, active otherwise.
    void followSleepAndLock();
    template <typename Event>
    void tell(const char* what, Event&& event);

    State state_ = State::NotRunning;
    ApplicationDelegate* delegate_ = nullptr;
    bool asleep_ = false;
    bool locked_ = false;
};

// Puts `view` into the key window as its only content, filling it, under
// the alerts and veils already over the window.
void setRootView(QWidget* view);

// Makes `controller` the key window's root: its view is loaded at this moment
// (loadView, viewDidLoad) and put into the window; viewDidAppear follows,
// queued, once the window is on screen. The root controller also gets the
// memory warnings and, after the delegate's willTerminate has returned,
// viewDidUnload. The controller must outlive the run or be replaced first.
void setRootViewController(ViewController* controller);
ViewController* rootViewController();

}  // namespace platform
