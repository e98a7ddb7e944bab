/*
 * Creates a controller's view on demand, owns it, and decides on rotation requests. view() calls
 * loadView(), falls back to an empty widget, and then calls viewDidLoad(). The flags set on the
 * way keep loading from nesting and let unloadForTermination() report at most once.
 */
#include "platform/ui/view_controller.h"

#include "platform/shell/device.h"

namespace platform {

ViewController::ViewController(std::string nibName)
    : nibName_(std::move(nibName)), orientation_(static_cast<int>(platform::interfaceOrientation())) {}

ViewController::~ViewController() { delete view_.data(); }

QWidget* ViewController::view() {
    // A loadView() that asks for view() before setting one gets null here instead of recursing
    // without end.
    if (view_ || loading_) return view_;
    loading_ = true;
    loadView();
    if (!view_) {
        auto* empty = new QWidget;
        empty->resize(currentDevice().mainScreenBounds().size().toSize());
        setView(empty);
    }
    loading_ = false;
    loaded_ = true;
    viewDidLoad();
    return view_;
}

void ViewController::setView(QWidget* view) {
    // Without this test, setting the same view again would delete the widget that is to be kept.
    if (view_ == view) return;
    delete view_.data();
    view_ = view;
}

void ViewController::loadView() {
    if (nibName_.empty()) return;  // view() makes the empty view
    setView(loadInterfaceFile(nibName_, interfaceBindings(), nullptr));
}

bool ViewController::shouldAutorotateToInterfaceOrientation(int orientation) {
    return orientation == static_cast<int>(InterfaceOrientation::LandscapeRight) ||
           orientation == static_cast<int>(InterfaceOrientation::LandscapeLeft);
}

bool ViewController::attemptRotationToInterfaceOrientation(int orientation, double duration) {
    if (orientation == interfaceOrientation()) return false;
    if (!shouldAutorotate() || !shouldAutorotateToInterfaceOrientation(orientation)) return false;
    // During this call interfaceOrientation() still gives the old value.
    willRotateToInterfaceOrientation(orientation, duration);
    orientation_.store(orientation);
    return true;
}

void ViewController::unloadForTermination() {
    // Tests loaded_ and not view_, so viewDidUnload() also comes when the widget has already been
    // destroyed.
    if (unloaded_ || !loaded_) return;
    unloaded_ = true;
    viewDidUnload();
}

}  // namespace platform
