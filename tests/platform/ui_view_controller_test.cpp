/*
 * Checks the life of a view controller: its view loads on first request, appears once its window
 * is on screen, turns between two orientations and is unloaded at termination. A recording
 * controller writes each callback into an event list, and the tests compare that list with the
 * exact sequence expected. The fixture writes a small screen file and an image into a temporary
 * folder and makes it the resource folder, so loading runs through real files. One test runs a
 * whole application through a delegate that owns the controller.
 */
#include "platform/ui/view_controller.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWindow>
#include <algorithm>
#include <string>
#include <vector>

#include "platform/base/bundle.h"
#include "platform/shell/application.h"
#include "platform/shell/device.h"
#include "platform/shell/key_window.h"
#include "platform/shell/main_thread.h"
#include "platform/ui/image_view.h"
#include "platform/ui/view_alpha.h"
#include "qt_test_application.h"

namespace {

using Events = std::vector<std::string>;

// A small screen file: a label, a button that sends doPhoto:, a faded view and
// an image view that names its image.
const char* const screenFile = R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <class>Screen</class>
 <widget class="QWidget" name="view">
  <property name="geometry"><rect><x>0</x><y>0</y><width>200</width><height>100</height></rect></property>
  <widget class="QLabel" name="txtNext">
   <property name="geometry"><rect><x>0</x><y>0</y><width>100</width><height>20</height></rect></property>
   <property name="text"><string>next</string></property>
  </widget>
  <widget class="QPushButton" name="btnRec">
   <property name="geometry"><rect><x>0</x><y>30</y><width>60</width><height>30</height></rect></property>
   <property name="onTouchUpInside" stdset="0"><string>doPhoto:</string></property>
  </widget>
  <widget class="QWidget" name="faded">
   <property name="geometry"><rect><x>100</x><y>0</y><width>50</width><height>50</height></rect></property>
   <property name="alpha" stdset="0"><double>0.4</double></property>
  </widget>
  <widget class="ImageView" name="dot">
   <property name="geometry"><rect><x>150</x><y>0</y><width>40</width><height>20</height></rect></property>
   <property name="imageName"><string>dot.png</string></property>
   <property name="contentMode"><enum>ScaleAspectFit</enum></property>
  </widget>
 </widget>
 <customwidgets>
  <customwidget><class>ImageView</class><extends>QWidget</extends><header>platform/ui/image_view.h</header></customwidget>
 </customwidgets>
</ui>
)";

// Records what the platform tells it.
class RecordingController : public platform::ViewController {
public:
    // The event list is held by reference and must outlive the controller. An empty nib name
    // stands for a controller without a screen file.
    explicit RecordingController(Events& events, std::string nib = {}) : ViewController(std::move(nib)), events_(events) {}

    // The entry is written before the base class builds the view, so it comes ahead of anything
    // that loading triggers.
    void loadView() override {
        events_.push_back("loadView");
        ViewController::loadView();
    }
    void viewDidLoad() override { events_.push_back("viewDidLoad"); }
    void viewDidAppear(bool) override { events_.push_back("viewDidAppear"); }
    void viewDidUnload() override { events_.push_back("viewDidUnload"); }
    // Reads the current orientation during the call, so the entry proves that the controller has
    // not turned yet: turning from 3 to 4 gives "willRotate 4 from 3".
    void willRotateToInterfaceOrientation(int orientation, double) override {
        events_.push_back("willRotate " + std::to_string(orientation) + " from " + std::to_string(interfaceOrientation()));
    }
    void didReceiveMemoryWarning() override { events_.push_back("controller memory"); }

    QLabel* txtNext = nullptr;
    // A QPointer turns null when the button is destroyed. Beside the plain pointer above it shows
    // that outlets accept both kinds.
    QPointer<QPushButton> btnRec;
    int photos = 0;

protected:
    // The names must match the widget names and the action text in the screen file above, or the
    // outlets stay null and the click counts nothing.
    platform::InterfaceBindings interfaceBindings() override {
        platform::InterfaceBindings b;
        b.outlet("txtNext", &txtNext);
        b.outlet("btnRec", &btnRec);
        b.action("doPhoto:", [this](QObject*) { ++photos; });
        return b;
    }

private:
    Events& events_;
};

class ViewControllers : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before the first check that can end the set-up, so TearDown has a real value to
        // restore even then.
        saved_ = platform::resourceFolder();
        ASSERT_TRUE(folder_.isValid());
        QFile file(folder_.filePath("screen.ui"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(screenFile);
        // Closing flushes the text to disk, where the loader will read it through a separate file
        // object.
        file.close();
        QImage dot(10, 10, QImage::Format_ARGB32);
        dot.fill(Qt::red);
        ASSERT_TRUE(dot.save(folder_.filePath("dot.png")));
        platform::setResourceFolder(folder_.path().toStdString());
    }
    void TearDown() override {
        // The root and key window are global and point at locals of the finished test, so both are
        // cleared before the next one starts.
        platform::setRootViewController(nullptr);
        platform::setKeyWindow(nullptr);
        platform::setResourceFolder(saved_);
    }

    // The folder and its files are deleted with the fixture.
    QTemporaryDir folder_;
    std::string saved_;
    Events events;
};

TEST_F(ViewControllers, TheViewLoadsOnceWhenFirstAskedFor) {
    RecordingController controller(events, "screen");
    EXPECT_FALSE(controller.isViewLoaded());
    EXPECT_TRUE(events.empty()) << "nothing loads before the view is asked for";
    QWidget* view = controller.view();
    ASSERT_NE(view, nullptr);
    // The second request must return the same widget. The event list checked next would show a
    // repeated load as extra entries.
    EXPECT_EQ(controller.view(), view);
    EXPECT_EQ(events, (Events{"loadView", "viewDidLoad"}));
    EXPECT_EQ(view->objectName(), "view");
    ASSERT_NE(controller.txtNext, nullptr);
    EXPECT_EQ(controller.txtNext->text(), "next");
    ASSERT_NE(controller.btnRec, nullptr);
    // Goes the whole way from the button's stored action name through the binding to the counter.
    controller.btnRec->click();
    EXPECT_EQ(controller.photos, 1);
}

TEST_F(ViewControllers, AFileKeepsItsStoredAlphaAndNamedImage) {
    RecordingController controller(events, "screen");
    QWidget* view = controller.view();
    auto* faded = view->findChild<QWidget*>("faded");
    auto* dot = view->findChild<platform::ImageView*>("dot");
    ASSERT_NE(faded, nullptr);
    ASSERT_NE(dot, nullptr);
    EXPECT_DOUBLE_EQ(platform::alpha(faded), 0.4);
    EXPECT_DOUBLE_EQ(platform::alpha(view), 1.0) << "a view without a stored alpha stays opaque";

    // What the screen shows: the faded view's white over black at 40 %.
    faded->setAutoFillBackground(true);
    faded->setPalette(QPalette(Qt::white));
    view->setAutoFillBackground(true);
    view->setPalette(QPalette(Qt::black));
    const QImage shot = view->grab().toImage();
    // The pixel is the middle of the faded view, which spans x from 100 to 150 and y from 0 to 50.
    // White at 0.4 over black gives 255 * 0.4 = 102.
    EXPECT_NEAR(qRed(shot.pixel(125, 25)), 102, 3);

    EXPECT_EQ(dot->imageName(), "dot.png");
    EXPECT_EQ(dot->image().size(), QSize(10, 10));
    EXPECT_EQ(dot->contentMode(), platform::ImageView::ScaleAspectFit);
    // The view is 40 by 20 and the image 10 by 10. The smaller of the factors 4 and 2 applies,
    // giving 20 by 20, and the 20 points left over in width put it at x = 10.
    EXPECT_EQ(dot->imageRect(dot->image()), QRectF(10, 0, 20, 20)) << "whole and centred";
    dot->setContentMode(platform::ImageView::ScaleToFill);
    EXPECT_EQ(dot->imageRect(dot->image()), QRectF(0, 0, 40, 20));

    // Capturing stderr covers just the failing call, so the log can be searched for the missing
    // file's name.
    testing::internal::CaptureStderr();
    dot->setImageName("missing.png");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(dot->image().isNull());
    EXPECT_NE(log.find("missing.png"), std::string::npos) << log;
}

TEST_F(ViewControllers, WithoutAViewOfItsOwnTheControllerGetsAnEmptyOne) {
    // The current device is global and decides the size of the empty view. It is set back to the
    // pad profile at the end.
    platform::setCurrentDevice(platform::deviceProfileNamed("phone"));
    RecordingController plain(events);
    ASSERT_NE(plain.view(), nullptr);
    EXPECT_EQ(plain.view()->size(), QSize(480, 320)) << "the main screen's size";
    // The next controller writes to the same list, so the entries of the first are dropped.
    events.clear();

    testing::internal::CaptureStderr();
    RecordingController missing(events, "no-such-screen");
    QWidget* view = missing.view();
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_NE(view, nullptr);
    // A screen file that cannot be found leaves a bare view and null outlets, but the callbacks
    // still run as for a normal load.
    EXPECT_TRUE(view->children().isEmpty());
    EXPECT_EQ(missing.txtNext, nullptr);
    EXPECT_EQ(events, (Events{"loadView", "viewDidLoad"}));
    EXPECT_NE(log.find("no-such-screen.ui not found"), std::string::npos) << log;
    platform::setCurrentDevice(platform::deviceProfileNamed("pad"));
}

TEST_F(ViewControllers, TheRootLoadsAtOnceAndAppearsOnceTheWindowIsOnScreen) {
    // The appearance needs both a root and a window on screen, so both orders are tried: root
    // first, then window first.
    for (const bool shownFirst : {false, true}) {
        events.clear();
        QWidget window;
        window.resize(200, 100);
        platform::setKeyWindow(&window);
        if (shownFirst) {
            window.show();
            // Being shown is not yet being on screen. The native handle exists only once Qt has
            // created the window, and it must report itself exposed.
            ASSERT_TRUE(testsupport::runUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
        }
        RecordingController controller(events, "screen");
        platform::setRootViewController(&controller);
        EXPECT_EQ(platform::rootViewController(), &controller);
        EXPECT_EQ(events, (Events{"loadView", "viewDidLoad"})) << "loaded when made the root, not yet appeared";
        EXPECT_EQ(controller.view()->parentWidget(), &window);
        if (!shownFirst) {
            // Turning the event loop with the window still hidden shows that the missing third
            // event is not merely waiting in the queue.
            testsupport::drainEvents();
            EXPECT_EQ(events.size(), 2u) << "a window not shown is not on screen";
            window.show();
            EXPECT_EQ(events.size(), 2u) << "queued after the window is shown";
        }
        ASSERT_TRUE(testsupport::runUntil([&] { return events.size() == 3; })) << shownFirst;
        EXPECT_EQ(events.back(), "viewDidAppear");
        // Hiding and showing again must not bring a second viewDidAppear.
        window.hide();
        window.show();
        testsupport::drainEvents();
        EXPECT_EQ(events.size(), 3u) << "once";
        // The controller and window end with this pass of the loop, so the global root must let go
        // of the controller first.
        platform::setRootViewController(nullptr);
    }
}

TEST_F(ViewControllers, AReplacedRootIsNotToldItAppeared) {
    QWidget window;
    window.resize(200, 100);
    platform::setKeyWindow(&window);
    // Separate lists tell apart which of the two controllers was called.
    Events first, second;
    RecordingController a(first, "screen"), b(second, "screen");
    platform::setRootViewController(&a);
    window.show();
    // The root changes before the event loop has turned, so the appearance of the first controller
    // has not been delivered when it loses its place.
    platform::setRootViewController(&b);
    ASSERT_TRUE(testsupport::runUntil([&] { return second.size() == 3; }));
    // Turned once more after the second controller has appeared, so that a late call to the first
    // would still be caught.
    testsupport::drainEvents();
    EXPECT_EQ(first, (Events{"loadView", "viewDidLoad"}));
    EXPECT_TRUE(a.view()->isHidden()) << "the old root's view leaves the window";
}

TEST_F(ViewControllers, RotationOnlyBetweenTheLandscapesAndOnlyWhenAllowed) {
    RecordingController controller(events);
    EXPECT_EQ(controller.interfaceOrientation(), 3);
    struct Case {
        int orientation;
        bool accepted;
    };
    // Only 3 and 4 are accepted; 0 and 5 probe just outside the range 1 to 4.
    for (const Case c : {Case{1, false}, Case{2, false}, Case{3, true}, Case{4, true}, Case{0, false}, Case{5, false}}) {
        EXPECT_EQ(controller.shouldAutorotateToInterfaceOrientation(c.orientation), c.accepted) << c.orientation;
    }
    EXPECT_TRUE(controller.shouldAutorotate());

    EXPECT_FALSE(controller.attemptRotationToInterfaceOrientation(1));
    // False means that no turn took place, whether it was refused or not needed. In neither case
    // may the controller be told of one, hence the empty list below.
    EXPECT_FALSE(controller.attemptRotationToInterfaceOrientation(3)) << "already so";
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(controller.attemptRotationToInterfaceOrientation(4));
    EXPECT_EQ(events, (Events{"willRotate 4 from 3"})) << "told before it turns";
    EXPECT_EQ(controller.interfaceOrientation(), 4);
    EXPECT_TRUE(controller.attemptRotationToInterfaceOrientation(3));
    EXPECT_EQ(controller.interfaceOrientation(), 3);

    // The override is private but is still reached through the base class's virtual call. It
    // vetoes a turn to 4, which would otherwise be accepted.
    class Fixed : public platform::ViewController {
        bool shouldAutorotate() override { return false; }
    } fixed;
    EXPECT_FALSE(fixed.attemptRotationToInterfaceOrientation(4));
    EXPECT_EQ(fixed.interfaceOrientation(), 3);
}

// A delegate that makes a root controller, then runs a script.
class RootDelegate : public platform::ApplicationDelegate {
public:
    RootDelegate(Events& events, std::function<void()> script) : events_(events), script_(std::move(script)) {}
    // Runs before the members are destroyed, so this entry is written while the controller still
    // exists.
    ~RootDelegate() override { events_.push_back("delegate gone"); }
    bool didFinishLaunching() override {
        controller_ = std::make_unique<RecordingController>(events_, "screen");
        // Making the controller the root loads its view at once, so both load entries precede
        // "launched". The delegate keeps ownership; the platform is handed a plain pointer.
        platform::setRootViewController(controller_.get());
        events_.push_back("launched");
        // Handed over after "launched" is recorded, so nothing the script causes can come before
        // that entry.
        platform::dispatchToMainThread(script_);
        return true;
    }
    void didReceiveMemoryWarning() override { events_.push_back("delegate memory"); }
    void willTerminate() override { events_.push_back("willTerminate"); }

private:
    Events& events_;
    std::function<void()> script_;
    std::unique_ptr<RecordingController> controller_;
};

TEST_F(ViewControllers, TheRootHearsMemoryWarningsAndUnloadsAfterWillTerminate) {
    // The arguments are kept in strings because argv needs writable characters. The array ends
    // with a null pointer, which the count of 2 leaves out.
    std::string argument0 = "camera", argument1 = "--device=phone";
    char* argv[] = {argument0.data(), argument1.data(), nullptr};
    const int status = platform::applicationMain(2, argv, [this] {
        return std::make_unique<RootDelegate>(events, [this] {
            // Once on screen: a memory warning, then the end.
            testsupport::runUntil([this] { return std::find(events.begin(), events.end(), "viewDidAppear") != events.end(); });
            // The delegate is expected to hear the warning before the root controller does.
            platform::Application::shared().receiveMemoryWarning();
            platform::Application::shared().terminate();
        });
    });
    EXPECT_EQ(status, 0);
    // The view is unloaded after willTerminate but before the delegate goes, since the delegate
    // owns the controller and takes it along.
    EXPECT_EQ(events, (Events{"loadView", "viewDidLoad", "launched", "viewDidAppear", "delegate memory",
                              "controller memory", "willTerminate", "viewDidUnload", "delegate gone"}));
    EXPECT_EQ(platform::rootViewController(), nullptr);
}

TEST_F(ViewControllers, AViewNeverLoadedIsNotUnloaded) {
    RecordingController controller(events);
    // Unloading must not ask for the view, as that would load it just to discard it.
    controller.unloadForTermination();
    EXPECT_TRUE(events.empty());
    controller.view();
    controller.unloadForTermination();
    // The second call finds the view already unloaded and must add no entry.
    controller.unloadForTermination();
    EXPECT_EQ(events, (Events{"loadView", "viewDidLoad", "viewDidUnload"}));
}

}  // namespace
