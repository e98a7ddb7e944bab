/*
 * Checks that an interface file is built into widgets, that the widgets reach the owner's fields
 * by name and type, and that their events call the owner's actions. Owner stands for a screen: its
 * bindings() offers fields and actions, the loader fills and connects them, and calls records what
 * was sent and by whom. The fixture points the process at the test files and registers a view
 * class before each load. What the loader cannot match it reports on standard error, which the
 * tests capture and search.
 */
#include "platform/ui/interface_loader.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/bundle.h"
#include "platform/ui/activity_indicator.h"
#include "platform/ui/image_view.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/segmented_control.h"
#include "platform/ui/slider.h"
#include "platform/ui/switch_control.h"
#include "qt_test_application.h"

namespace {

// Adds nothing to QWidget: its type alone lets a test prove that the registered factory was used.
class LineDrawingView : public QWidget {
public:
    using QWidget::QWidget;
};

// An owner with the fields and actions of a small screen.
struct Owner {
    QWidget* view = nullptr;
    QLabel* txtNext = nullptr;
    QPushButton* btnRec = nullptr;
    QPushButton* txtNextAsButton = nullptr;
    platform::Slider* sliderBlur = nullptr;
    platform::SegmentedControl* controlFPS = nullptr;
    platform::Switch* switchLive = nullptr;
    platform::ImageView* processedPreview = nullptr;
    platform::ActivityIndicator* spinner = nullptr;
    platform::ScrollView* scrollView = nullptr;
    QLabel* displayText = nullptr;
    QWidget* blurLines = nullptr;
    QLabel* missing = nullptr;
    std::vector<std::pair<std::string, QObject*>> calls;

    // The bindings hold the addresses of these fields, and the actions hold this, so an Owner must
    // stay in place and outlive the loaded widgets. The tests declare it before the parent, which
    // is therefore destroyed first and takes the widgets with it.
    platform::InterfaceBindings bindings() {
        platform::InterfaceBindings b;
        b.outlet("view", &view);
        b.outlet("txtNext", &txtNext);
        b.outlet("btnRec", &btnRec);
        b.outlet("txtNext", &txtNextAsButton);  // replaces the entry above: a label is no button
        b.outlet("sliderBlur", &sliderBlur);
        b.outlet("controlFPS", &controlFPS);
        b.outlet("switchLive", &switchLive);
        b.outlet("processedPreview", &processedPreview);
        b.outlet("spinner", &spinner);
        b.outlet("scrollView", &scrollView);
        b.outlet("displayText", &displayText);
        b.outlet("blurLines", &blurLines);
        // Bound to a name the sample file does not have, to show that the field stays null and the
        // load goes on.
        b.outlet("missing", &missing);
        for (const char* name : {"doPhoto:", "recPressed:", "blurSlider:", "blurSliderEnd:", "fpsChanged:", "showLive:"}) {
            // Capturing name as a pointer is enough, since it points to a string literal. The
            // colon is part of the name and must match the file's.
            b.action(name, [this, name](QObject* sender) { calls.emplace_back(name, sender); });
        }
        return b;
    }
};

class InterfaceLoader : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = platform::resourceFolder();
        platform::setResourceFolder(testsupport::testUiFolder());
        // The file names its classes as text, and this tells the loader how to make one that is
        // not built in. It has to come before the load.
        platform::registerViewClass("LineDrawingView", [](QWidget* parent) { return new LineDrawingView(parent); });
    }
    void TearDown() override { platform::setResourceFolder(saved_); }

    // Delivers the event to the target wherever the point lies, so a drag can leave the widget and
    // still be followed, as it is when a widget holds the mouse.
    void sendMouse(QWidget* target, QEvent::Type type, QPointF at) {
        QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    }

    std::string saved_;
};

TEST_F(InterfaceLoader, BindsOutletsByNameAndType) {
    Owner owner;
    QWidget parent;
    testing::internal::CaptureStderr();
    QWidget* root = platform::loadInterfaceFile("bindings_sample", owner.bindings(), &parent);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->parent(), &parent);
    EXPECT_EQ(owner.view, root);
    EXPECT_EQ(owner.txtNext, nullptr) << "its entry was replaced by the button outlet";
    // The later outlet took over the name, so its type is what counts: the file has a label there,
    // the field wants a button, and the field is left null instead of getting a wrong cast.
    EXPECT_EQ(owner.txtNextAsButton, nullptr) << "a label must not bind to a button field";
    EXPECT_NE(log.find("txtNext is a QLabel"), std::string::npos) << log;
    ASSERT_NE(owner.btnRec, nullptr);
    EXPECT_EQ(owner.btnRec->text(), "Rec");
    ASSERT_NE(owner.sliderBlur, nullptr);
    EXPECT_FLOAT_EQ(owner.sliderBlur->maximumValue(), 2.0f);
    EXPECT_FLOAT_EQ(owner.sliderBlur->value(), 0.25f);
    ASSERT_NE(owner.controlFPS, nullptr);
    EXPECT_EQ(owner.controlFPS->numberOfSegments(), 6);
    // Indices start at 0, so 5 is the last of the six segments.
    EXPECT_EQ(owner.controlFPS->selectedSegmentIndex(), 5);
    ASSERT_NE(owner.switchLive, nullptr);
    EXPECT_TRUE(owner.switchLive->isOn());
    EXPECT_NE(owner.processedPreview, nullptr);
    EXPECT_NE(owner.spinner, nullptr);
    ASSERT_NE(owner.blurLines, nullptr);
    EXPECT_NE(dynamic_cast<LineDrawingView*>(owner.blurLines), nullptr) << "made by the registered class";
    ASSERT_NE(owner.scrollView, nullptr);
    ASSERT_NE(owner.displayText, nullptr);
    EXPECT_EQ(owner.displayText->text(), "Options");
    // The scroll view uses the widget from the file as its content and does not wrap it in
    // another, and the content size comes out as 200 x 400.
    EXPECT_EQ(owner.scrollView->contentView()->objectName(), "scrollContents");
    EXPECT_EQ(owner.scrollView->contentSize(), QSize(200, 400));
    EXPECT_EQ(owner.missing, nullptr);
    EXPECT_NE(log.find("no missing"), std::string::npos) << log;
}

TEST_F(InterfaceLoader, TheFileDecidesWhichEventSendsWhichAction) {
    Owner owner;
    QWidget parent;
    testing::internal::CaptureStderr();
    platform::loadInterfaceFile("bindings_sample", owner.bindings(), &parent);
    const std::string log = testing::internal::GetCapturedStderr();
    // Neither an action the owner does not offer nor an event the control does not have stops the
    // load; both are logged with the control's name.
    EXPECT_NE(log.find("btnOptions sends noSuchAction:"), std::string::npos) << log;
    EXPECT_NE(log.find("switchLive has no event onTouchDown"), std::string::npos) << log;
    parent.resize(480, 320);
    parent.show();

    // Programmatic changes send nothing, as on the phone.
    owner.sliderBlur->setValue(1.0f);
    owner.controlFPS->setSelectedSegmentIndex(2);
    owner.switchLive->setOn(false);
    EXPECT_TRUE(owner.calls.empty());

    owner.btnRec->click();
    // One click sends two actions, and their order is part of what is checked.
    ASSERT_EQ(owner.calls.size(), 2u);
    EXPECT_EQ(owner.calls[0], std::make_pair(std::string("recPressed:"), static_cast<QObject*>(owner.btnRec)));
    EXPECT_EQ(owner.calls[1], std::make_pair(std::string("doPhoto:"), static_cast<QObject*>(owner.btnRec)));
    owner.calls.clear();

    // A drag on the slider: a change per move, the end once.
    sendMouse(owner.sliderBlur, QEvent::MouseButtonPress, {20, 15});
    sendMouse(owner.sliderBlur, QEvent::MouseMove, {100, 15});
    sendMouse(owner.sliderBlur, QEvent::MouseButtonRelease, {100, 15});
    // This press lands where the first drag ended, so the value stays and nothing is sent. The
    // first drag gives two changes and an end, the second one change and an end, which makes the
    // five names below. The last release, at y 60, is outside the slider and must still send the
    // end.
    sendMouse(owner.sliderBlur, QEvent::MouseButtonPress, {100, 15});
    sendMouse(owner.sliderBlur, QEvent::MouseMove, {150, 60});
    sendMouse(owner.sliderBlur, QEvent::MouseButtonRelease, {150, 60});  // outside the slider
    std::vector<std::string> names;
    for (const auto& [name, sender] : owner.calls) {
        names.push_back(name);
        EXPECT_EQ(sender, owner.sliderBlur);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"blurSlider:", "blurSlider:", "blurSliderEnd:", "blurSlider:",
                                               "blurSliderEnd:"}));
    owner.calls.clear();

    // The ByUser methods take the path of a real touch, so unlike the setters above they reach the
    // actions.
    owner.controlFPS->selectByUser(4);
    owner.switchLive->flipByUser();
    ASSERT_EQ(owner.calls.size(), 2u);
    EXPECT_EQ(owner.calls[0].first, "fpsChanged:");
    EXPECT_EQ(owner.calls[0].second, owner.controlFPS);
    EXPECT_EQ(owner.calls[1].first, "showLive:");
    EXPECT_TRUE(owner.switchLive->isOn());
}

TEST_F(InterfaceLoader, MissingOrBrokenFileLoadsNothingAndSaysSo) {
    struct Case {
        const char* name;
        const char* logged;
    };
    // The second name holds a folder step and is reported as not found. The third file exists but
    // cannot be read as an interface, which gets a message of its own.
    const Case cases[] = {
        {"VarnikViewController-iPhone5", "Interface file VarnikViewController-iPhone5.ui not found"},
        {"../ui/bindings_sample", "not found"},
        {"broken", "broken.ui is not valid"},
    };
    for (const Case& c : cases) {
        Owner owner;
        QWidget parent;
        testing::internal::CaptureStderr();
        QWidget* root = platform::loadInterfaceFile(c.name, owner.bindings(), &parent);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(root, nullptr) << c.name;
        EXPECT_EQ(owner.view, nullptr) << c.name;
        // A failed load must leave nothing half built: no root, no filled field and no stray child
        // in the parent.
        EXPECT_TRUE(parent.children().isEmpty()) << c.name;
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
}

}  // namespace
