// Each of the options screen's interface files: every outlet bound, every
// control sending its action, the segment titles and slider ranges of the
// tables.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <string>
#include <vector>

#include "app/screens/options_tables.h"
#include "app/screens/options_view.h"
#include "platform/qt_test_application.h"
#include "screens/recording_options_owner.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/segmented_control.h"
#include "platform/ui/slider.h"
#include "platform/ui/switch_control.h"
#include "settings/device_class.h"

namespace {

// The table comes in by reference, so one function serves all the title arrays. The count is not
// checked against the table's size: a caller must not ask for more titles than the table holds.
template <class Table>
QStringList titlesOf(const Table& table, std::size_t count) {
    QStringList titles;
    for (std::size_t i = 0; i < count; ++i) titles << QString::fromUtf8(table[i]);
    return titles;
}

// The resolution table holds records with a title member, so titlesOf cannot read it. A count of
// four leaves off entry 4, the front camera's HD size.
QStringList resolutionTitles(std::size_t count) {
    QStringList titles;
    for (std::size_t i = 0; i < count; ++i) titles << QString::fromUtf8(options::resolutionTable[i].title);
    return titles;
}

struct File {
    const char* name;
    bool pad;
    bool phone4;
    int resolutionSegments;
};
const File files[] = {
    {"options", false, false, 4},
    {"options-iPhone5", false, true, 5},
    {"options-iPad", true, false, 4},
};

TEST(OptionsInterfaceFiles, EveryOutletBoundEveryActionWired) {
    for (const File& file : files) {
        SCOPED_TRACE(file.name);
        // The device flags are globals, set before the screen is built so that loading runs with
        // the flags of the device the file is drawn for.
        isIPad = file.pad;
        isIPhone5 = file.phone4;
        // Declared before the screen, which is given its address, and therefore destroyed after
        // it.
        RecordingOptionsOwner owner;
        OptionsView screen(file.name, &owner);
        QWidget parent;
        // Stderr is captured for the load alone. The text is fetched before the first assertion,
        // so an early return from the test cannot leave the stream captured.
        testing::internal::CaptureStderr();
        QWidget* view = screen.loadView(&parent);
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(log, "") << "no outlet missing, no action unknown";

        // Pairs what an accessor returns with the object name it must carry. An outlet bound to
        // the wrong control of the right type passes the null check but fails on the name, for
        // instance sliderBlur() returning the object named "sliderColor".
        const std::vector<std::pair<QObject*, const char*>> outlets = {
            {screen.scrollView(), "scrollView"},
            {screen.switchLive(), "switchLive"},
            {screen.switchProximity(), "switchProximity"},
            {screen.switchShutter(), "switchShutter"},
            {screen.switchGrid(), "switchGrid"},
            {screen.switchLockFocus(), "switchLockFocus"},
            {screen.switchLockExposure(), "switchLockExposure"},
            {screen.switchLockWhiteBalance(), "switchLockWhiteBalance"},
            {screen.sliderBlur(), "sliderBlur"},
            {screen.sliderColor(), "sliderColor"},
            {screen.sliderNoise(), "sliderNoise"},
            {screen.sliderVignette(), "sliderVignette"},
            {screen.controlResolution(), "controlResolution"},
            {screen.controlIntervalMS(), "controlIntervalMS"},
            {screen.controlIntervalS(), "controlIntervalS"},
            {screen.controlIntervalM(), "controlIntervalM"},
            {screen.controlFPS(), "controlFPS"},
        };
        for (const auto& [object, name] : outlets) {
            ASSERT_NE(object, nullptr) << name;
            EXPECT_EQ(object->objectName(), name);
        }
        // The label is not in the outlet list, so it is looked up by its name in the loaded view.
        EXPECT_NE(view->findChild<QLabel*>("displayText"), nullptr);

        // Which event of which control sends which action.
        const std::vector<std::tuple<const char*, const char*, const char*>> wiring = {
            {"controlResolution", "onValueChanged", "resolution:"},
            {"controlIntervalMS", "onValueChanged", "intervalMS:"},
            {"controlIntervalS", "onValueChanged", "intervalS:"},
            {"controlIntervalM", "onValueChanged", "intervalM:"},
            {"controlFPS", "onValueChanged", "fpsChanged:"},
            {"sliderBlur", "onValueChanged", "blur:"},
            {"sliderColor", "onValueChanged", "color:"},
            {"sliderNoise", "onValueChanged", "noise:"},
            {"sliderVignette", "onValueChanged", "vignette:"},
            {"switchLive", "onValueChanged", "showLive:"},
            {"switchGrid", "onValueChanged", "showGrid:"},
            {"switchLockFocus", "onValueChanged", "lockFocus:"},
            {"switchLockExposure", "onValueChanged", "lockExposure:"},
            {"switchLockWhiteBalance", "onValueChanged", "lockWhiteBalance:"},
            {"switchProximity", "onValueChanged", "useProximity:"},
            {"switchShutter", "onValueChanged", "useShutter:"},
            {"closeButton", "onTouchUpInside", "hide:"},
            {"rateButton", "onTouchUpInside", "rate:"},
        };
        // The event name doubles as the name of a Qt property whose value is the action. Reading a
        // property that is not set gives an invalid QVariant, which converts to an empty string,
        // so a control without its action fails the comparison.
        for (const auto& [name, event, action] : wiring) {
            const QObject* control = view->findChild<QObject*>(name);
            ASSERT_NE(control, nullptr) << name;
            EXPECT_EQ(control->property(event).toString(), action) << name;
        }
        // The lookup above accepts any QObject; these casts also require both to be push buttons.
        EXPECT_NE(qobject_cast<QPushButton*>(view->findChild<QObject*>("closeButton")), nullptr);
        EXPECT_NE(qobject_cast<QPushButton*>(view->findChild<QObject*>("rateButton")), nullptr);
        for (QObject* object : view->findChildren<QObject*>()) {
            EXPECT_FALSE(object->property("onValueChanged").toString() == "hd720:") << "no file sends hd720:";
        }

        // List equality covers number, order and text, so a segment too many fails just as a wrong
        // title does. Five resolution titles are expected for options-iPhone5, four for the other
        // two files.
        EXPECT_EQ(screen.controlResolution()->titles(), resolutionTitles(file.resolutionSegments));
        EXPECT_EQ(screen.controlIntervalMS()->titles(), titlesOf(options::intervalMSTitles, 10));
        EXPECT_EQ(screen.controlIntervalS()->titles(), titlesOf(options::intervalSTitles, 10));
        EXPECT_EQ(screen.controlIntervalM()->titles(), titlesOf(options::intervalMTitles, 10));
        EXPECT_EQ(screen.controlFPS()->titles(), titlesOf(options::rateTitles, 10));

        for (platform::Slider* slider : {screen.sliderBlur(), screen.sliderColor(), screen.sliderVignette()}) {
            EXPECT_EQ(slider->minimumValue(), options::effectSliderRange.minimum) << slider->objectName().toStdString();
            EXPECT_EQ(slider->maximumValue(), options::effectSliderRange.maximum) << slider->objectName().toStdString();
        }
        EXPECT_EQ(screen.sliderNoise()->minimumValue(), options::noiseSliderRange.minimum);
        EXPECT_EQ(screen.sliderNoise()->maximumValue(), options::noiseSliderRange.maximum);

        const options::ScreenSize screenSize = options::optionsFrameSize(file.pad, file.phone4);
        EXPECT_EQ(view->width(), screenSize.width) << "drawn for its device's width";
        // The width must match exactly, for instance 480 for "options", while the height may
        // exceed the screen because the panel scrolls vertically.
        EXPECT_GE(view->height(), screenSize.height);
    }
    // Other tests in the same process read these globals, so they go back to the plain phone.
    isIPad = 0;
    isIPhone5 = 0;
}

}  // namespace
