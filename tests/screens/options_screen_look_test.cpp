// The options screen as each device shows it: saved as pictures into the
// build folder (screenshots/), with checks that every row is readable (no
// control runs into another, no text is cut) and that what does not fit the
// screen scrolls.
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

#include "app/screens/options_tables.h"
#include "app/screens/options_view.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/segmented_control.h"
#include "platform/ui/slider.h"
#include "platform/ui/switch_control.h"
#include "platform/qt_test_application.h"
#include "screens/recording_options_owner.h"
#include "settings/capture_settings.h"
#include "settings/device_class.h"

namespace {

struct Device {
    const char* name;
    bool pad;
    bool phone4;
};
// The name becomes part of the picture names, as in options_pad.png. The last entry sets neither
// flag, which is how the plain phone is expressed.
const Device devices[] = {{"pad", true, false}, {"phone4", false, true}, {"phone", false, false}};

// Starts from the executable's folder and not the working directory, so the pictures land in the
// same place however the tests are started. mkpath creates absent parent folders and also succeeds
// when the folder exists; cleanPath resolves the "..".
QString screenshotPath(const QString& name) {
    const QString folder = QCoreApplication::applicationDirPath() + "/../screenshots";
    QDir().mkpath(folder);
    return QDir::cleanPath(folder + "/" + name);
}

TEST(OptionsScreenLook, EachDeviceShowsEveryRowReadably) {
    for (const Device& device : devices) {
        SCOPED_TRACE(device.name);
        isIPad = device.pad;
        isIPhone5 = device.phone4;
        // The settings are global; resetting them keeps the pictures independent of earlier tests
        // and of the previous device.
        captureSettings.resetToDefaults();
        const options::ScreenSize size = options::optionsFrameSize(isIPad, isIPhone5);
        QWidget window;
        window.setFixedSize(size.width, size.height);
        RecordingOptionsOwner owner;
        OptionsView screen(options::optionsInterfaceFile(isIPad, isIPhone5), &owner);
        QWidget* view = screen.loadView(&window);
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(view->isHidden()) << "closed until opened";
        // Gives the view its device's frame before it is shown. The drain below delivers the
        // pending resize and layout events, without which the geometry checks could read sizes
        // from before the change.
        screen.updateSettings();
        view->show();
        window.show();
        testsupport::drainEvents();

        platform::ScrollView* scroll = screen.scrollView();
        ASSERT_NE(scroll, nullptr);
        EXPECT_EQ(scroll->geometry(), QRect(0, 0, size.width, size.height)) << "the scroll view follows the view";
        EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0) << "nothing scrolls sideways";
        // Negative when the content is shorter than the screen, hence the clamp to 0 below.
        // Content 500 high on a screen 320 high would give 180, and the bar's maximum must then be
        // 180.
        const int hidden = scroll->contentSize().height() - size.height;
        EXPECT_EQ(scroll->verticalScrollBar()->maximum(), std::max(0, hidden));

        const QImage top = window.grab().toImage();
        ASSERT_TRUE(top.save(screenshotPath(QString("options_%1.png").arg(device.name))));
        // A second picture is taken at the lower end, so that the two together show the rows below
        // the first screenful.
        if (hidden > 0) {
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            testsupport::drainEvents();
            ASSERT_TRUE(window.grab().toImage().save(screenshotPath(QString("options_%1_end.png").arg(device.name))));
        }

        // Siblings never overlap, and every text fits its label or button.
        QList<QWidget*> parents = view->findChildren<QWidget*>();
        // findChildren returns the descendants without the view itself, so it is added to have its
        // own children checked too.
        parents.prepend(view);
        for (QWidget* parent : parents) {
            // A scroll view is passed over as a parent, and so are widgets whose name starts with
            // "qt_", the prefix Qt gives its internal parts such as a scroll area's viewport.
            // Their descendants are in the list as well and get their own turn.
            if (qobject_cast<platform::ScrollView*>(parent) != nullptr || parent->objectName().startsWith("qt_")) continue;
            // geometry() is relative to the parent, so rectangles can be compared directly between
            // children of the same parent.
            const QList<QWidget*> children = parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
            for (int i = 0; i < children.size(); ++i) {
                const QWidget* a = children[i];
                if (a->objectName().isEmpty() || a->objectName().startsWith("qt_")) continue;
                EXPECT_TRUE(parent->rect().contains(a->geometry())) << a->objectName().toStdString() << " lies outside "
                                                                      << parent->objectName().toStdString();
                // Starting after i compares a pair once and never a widget with itself.
                for (int j = i + 1; j < children.size(); ++j) {
                    const QWidget* b = children[j];
                    if (b->objectName().isEmpty() || b->objectName().startsWith("qt_")) continue;
                    if (parent == view) continue;  // the bar lies over the scroll view on purpose
                    // Touching edges pass: a widget 10 wide at x 0 covers 0 to 9 and does not
                    // intersect one that starts at 10.
                    EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                        << a->objectName().toStdString() << " runs into " << b->objectName().toStdString();
                }
            }
        }
        for (QLabel* label : view->findChildren<QLabel*>()) {
            const QFontMetrics metrics(label->font());
            EXPECT_LE(metrics.horizontalAdvance(label->text()), label->width()) << label->objectName().toStdString();
            EXPECT_LE(metrics.height(), label->height()) << label->objectName().toStdString();
        }
        for (platform::SegmentedControl* control : view->findChildren<platform::SegmentedControl*>()) {
            const QFontMetrics metrics(control->font());
            // Integer division rounds down, which errs on the strict side: a control 303 wide with
            // 10 segments gives 30 for each, so with the margin of 4 a title may be at most 26
            // wide.
            const int segment = control->width() / control->numberOfSegments();
            for (const QString& title : control->titles()) {
                EXPECT_LE(metrics.horizontalAdvance(title) + 4, segment) << control->objectName().toStdString() << " " << title.toStdString();
            }
        }
    }
    isIPad = 0;
    isIPhone5 = 0;
}

}  // namespace
