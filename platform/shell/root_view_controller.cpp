// The key window's root view controller, and when it is told that its view
// has appeared.
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include "platform/shell/application.h"
#include "platform/shell/key_window.h"
#include "platform/shell/main_thread.h"
#include "platform/ui/view_controller.h"

namespace platform {
namespace {

ViewController* root = nullptr;

// Queues viewDidAppear for the root once the window is shown and exposed
// (mapped on the screen), then removes itself.
class AppearanceWatcher : public QObject {
public:
    AppearanceWatcher(QWidget* window, ViewController* controller) : QObject(window), window_(window), controller_(controller) {
        window->installEventFilter(this);
        if (QWindow* handle = window->windowHandle()) handle->installEventFilter(this);
        check();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show || event->type() == QEvent::Expose) {
            // The window's own QWindow exists from the first show on.
            QWindow* handle = window_ ? window_->windowHandle() : nullptr;
            if (handle != nullptr && watched != handle) handle->installEventFilter(this);
            check();
        }
        return false;
    }

private:
    void check() {
        if (done_ || !window_ || !window_->isVisible()) return;
        QWindow* handle = window_->windowHandle();
        if (handle == nullptr || !handle->isExposed()) return;
        done_ = true;
        ViewController* controller = controller_;
        // After the events that showed the window; only if it is still the root.
        dispatchToMainThread([controller] {
            if (root == controller && controller != nullptr) controller->viewDidAppear(false);
        });
        deleteLater();
    }

    QPointer<QWidget> window_;
    ViewController* controller_;
    bool done_ = false;
};

QPointer<AppearanceWatcher> watcher;

}  // namespace

void setRootViewController(ViewController* controller) {
    delete watcher.data();
    root = controller;
    if (controller == nullptr) return;
    QWidget* view = controller->view();
    setRootView(view);
    if (QWidget* window = keyWindow()) watcher = new AppearanceWatcher(window, controller);
}

ViewController* rootViewController() { return root; }

}  // namespace platform
