#pragma once
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <string>

#include "platform/ui/interface_loader.h"

namespace platform {

// A screen's controller: it loads its view when the view is first asked for
// (loadView, then viewDidLoad), is told when the window with its view is
// really on screen (viewDidAppear, once) and when the application ends
// (viewDidUnload, after the delegate's willTerminate has returned), and
// answers the rotation queries. Main thread only, except
// interfaceOrientation(), which any thread may read.
//
// A desktop neither rotates nor runs short of memory on its own: rotations
// and memory warnings reach a controller only through
// attemptRotationToInterfaceOrientation() and Application::receiveMemoryWarning().
class ViewController {
public:
    // `nibName`: the interface file that the default loadView loads; empty
    // for a controller that makes its view in code.
    explicit ViewController(std::string nibName = {});
    virtual ~ViewController();  // deletes the view, wherever it lies
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    const std::string& nibName() const { return nibName_; }

    // The view, loaded now if it is not yet: loadView, then viewDidLoad. A
    // loadView that sets no view leaves an empty one.
    QWidget* view();
    bool isViewLoaded() const { return !view_.isNull(); }
    // The controller owns the view it is given.
    void setView(QWidget* view);

    // Loads the interface file `nibName` with interfaceBindings() as its owner;
    // with no name, an empty view of the main screen's size.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewDidUnload() {}

    // Which way up the screen stands (platform::InterfaceOrientation's
    // numbers); landscape right until a rotation is accepted.
    int interfaceOrientation() const { return orientation_.load(); }

    virtual bool shouldAutorotateToInterfaceOrientation(int orientation);  // landscape only
    virtual bool shouldAutorotate() { return true; }
    // Told just before the screen turns to `orientation`.
    virtual void willRotateToInterfaceOrientation(int /*orientation*/, double /*duration*/) {}
    virtual void didReceiveMemoryWarning() {}

    // The platform's rotation: when the controller agrees (shouldAutorotate and
    // shouldAutorotateToInterfaceOrientation) and the orientation differs, it is
    // told willRotate..., then its orientation changes. True when it turned.
    bool attemptRotationToInterfaceOrientation(int orientation, double duration = 0.3);

    // Called by the shell: viewDidUnload once, if the view was ever loaded.
    void unloadForTermination();

protected:
    // The outlets and actions that the default loadView binds.
    virtual InterfaceBindings interfaceBindings() { return {}; }

private:
    std::string nibName_;
    QPointer<QWidget> view_;
    bool loading_ = false;
    bool loaded_ = false;
    bool unloaded_ = false;
    std::atomic<int> orientation_;
};

}  // namespace platform
