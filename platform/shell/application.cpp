#include "platform/shell/application.h"

#include <QApplication>
#include <QCloseEvent>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/guarded_call.h"
#include "platform/base/log.h"
#include "platform/shell/device.h"
#include "platform/shell/key_window.h"
#include "platform/shell/notification_center.h"
#include "platform/shell/program_options.h"
#include "platform/shell/session_watcher.h"
#include "platform/shell/termination_signals.h"
#include "platform/ui/view_controller.h"

namespace platform {
namespace {

// The main window: closing it terminates the application.
class MainWindow : public QWidget {
protected:
    void closeEvent(QCloseEvent* event) override {
        event->accept();
        Application::shared().terminate();
    }
};

}  // namespace

Application& Application::shared() {
    static Application application;
    return application;
}

void Application::launch(ApplicationDelegate* delegate) {
    delegate_ = delegate;
    asleep_ = locked_ = false;
    state_ = State::Inactive;
    if (delegate_ != nullptr) delegate_->didFinishLaunching();
}

void Application::finish() {
    delegate_ = nullptr;
    state_ = State::NotRunning;
}

// The desktop's events arrive inside Qt's event loop, which no exception may
// cross: what the delegate or an observer throws is logged, and the event
// still takes effect.
template <typename Event>
void Application::tell(const char* what, Event&& event) {
    if (delegate_ != nullptr) runGuarded(what, [&] { event(*delegate_); });
}

void Application::resignActive() {
    if (state_ != State::Active) return;
    state_ = State::Inactive;
    tell("Will resign active", [](ApplicationDelegate& d) { d.willResignActive(); });
    runGuarded("Will resign active", [this] {
        NotificationCenter::defaultCenter().post(applicationWillResignActiveNotification, this);
    });
}

void Application::becomeActive() {
    if (state_ != State::Inactive) return;
    state_ = State::Active;
    tell("Did become active", [](ApplicationDelegate& d) { d.didBecomeActive(); });
}

void Application::enterBackground() {
    if (state_ == State::Active) resignActive();
    if (state_ != State::Inactive) return;
    state_ = State::Background;
    tell("Did enter background", [](ApplicationDelegate& d) { d.didEnterBackground(); });
}

void Application::enterForeground() {
    if (state_ != State::Background) return;
    state_ = State::Inactive;
    tell("Will enter foreground", [](ApplicationDelegate& d) { d.willEnterForeground(); });
}

void Application::receiveMemoryWarning() {
    if (state_ == State::NotRunning || state_ == State::Terminated) return;
    tell("Memory warning", [](ApplicationDelegate& d) { d.didReceiveMemoryWarning(); });
    if (ViewController* root = rootViewController()) {
        runGuarded("Memory warning", [root] { root->didReceiveMemoryWarning(); });
    }
}

void Application::terminate() {
    if (state_ == State::NotRunning || state_ == State::Terminated) return;
    state_ = State::Terminated;
    tell("Will terminate", [](ApplicationDelegate& d) { d.willTerminate(); });
    QCoreApplication::quit();
}

void Application::systemWillSleep(bool sleeping) {
    asleep_ = sleeping;
    followSleepAndLock();
}

void Application::sessionLocked(bool locked) {
    locked_ = locked;
    followSleepAndLock();
}

void Application::followSleepAndLock() {
    if (asleep_ || locked_) {
        resignActive();
    } else {
        becomeActive();
    }
}

void setRootView(QWidget* view) {
    QWidget* window = keyWindow();
    if (window == nullptr || view == nullptr) return;
    auto* layout = qobject_cast<QVBoxLayout*>(window->layout());
    if (layout == nullptr) {
        layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* old = item->widget()) old->hide();
        delete item;
    }
    layout->addWidget(view);
    view->show();
    // The content lies under whatever is already over the window: an alert
    // that the new screen's own start-up put up stays in sight.
    view->lower();
}

int applicationMain(int argc, char** argv, const ApplicationDelegateFactory& makeDelegate) {
    const std::vector<std::string> arguments = argumentList(argc, argv);
    const std::string program =
        arguments.empty() ? std::string("tiltshift-timelapse") : std::filesystem::path(arguments[0]).filename().string();
    const ParsedOptions parsed = parseProgramOptions(arguments);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "%s: %s (see --help)\n", program.c_str(), parsed.error.c_str());
        return exitStatusUsage;
    }
    if (parsed.options.help) {
        std::fputs(programUsage(program).c_str(), stdout);
        std::fflush(stdout);
        return 0;
    }

    std::unique_ptr<QApplication> ownApplication;
    if (QCoreApplication::instance() == nullptr) {
        // Qt aborts the process when it finds no display; say why and end instead.
        const std::string noDisplay = missingDisplay(DisplayEnvironment::current(), parsed.options.platform);
        if (!noDisplay.empty()) {
            std::fprintf(stderr, "%s: %s\n", program.c_str(), noDisplay.c_str());
            return exitStatusNoDisplay;
        }
        ownApplication = std::make_unique<QApplication>(argc, argv);
    }
    // Closing the last window must not end the loop behind the delegate's back:
    // the close itself terminates, delivering will-terminate first.
    QApplication::setQuitOnLastWindowClosed(false);

    setCurrentDevice(deviceProfileNamed(parsed.options.device));
    const DeviceProfile& device = currentDevice();

    Application& application = Application::shared();
    TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &TerminationSignals::received, [&application](int) { application.terminate(); });
    SessionWatcher sessionWatcher;
    // Logout asks the application to save its data; the session ends the
    // process afterwards, so this is the last safe moment to finish up.
    QObject run;  // ends these connections with the run, should the application object outlive it
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, &run, [&application] { application.terminate(); });
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &run, [&application] { application.terminate(); });

    auto window = std::make_unique<MainWindow>();
    window->setWindowTitle(QCoreApplication::applicationName());
    window->setFixedSize(device.landscapeSize);
    setKeyWindow(window.get());

    std::unique_ptr<ApplicationDelegate> delegate = makeDelegate ? makeDelegate() : nullptr;
    application.launch(delegate.get());
    int status = 0;
    if (application.state() != Application::State::Terminated) {
        window->show();
        application.becomeActive();
        status = QCoreApplication::exec();
    }
    application.terminate();  // no-op when already delivered
    // The screens let go of what they hold while every object still exists.
    if (ViewController* root = rootViewController()) root->unloadForTermination();
    setRootViewController(nullptr);

    // The delegate goes first: what it owns may live in the window.
    application.finish();
    delegate.reset();
    setKeyWindow(nullptr);
    window.reset();
    return status;
}

}  // namespace platform
