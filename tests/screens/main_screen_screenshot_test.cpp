// Renders the main screen of each device while recording, with labels, the
// processed preview and the grid, saves the pictures into the build folder
// (screenshots/) and checks what a user must be able to see in each.
#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <memory>

#include "app/screens/device_table.h"
#include "app/screens/varnik_view_controller.h"
#include "platform/capture/capture_session.h"
#include "platform/qt_test_application.h"
#include "platform/shell/device.h"
#include "platform/shell/user_defaults.h"
#include "settings/capture_settings.h"
#include "settings/device_class.h"
#include "settings/pipeline_flags.h"

namespace {

// The folder is found from the program's own location, so the pictures land in the same place
// whatever the working directory. It is created first because saving an image does not create
// folders.
QString screenshotPath(const std::string& name) {
    const QString folder = QCoreApplication::applicationDirPath() + "/../screenshots";
    QDir().mkpath(folder);
    return QDir::cleanPath(folder + "/" + QString::fromStdString(name));
}

// How many pixels of `area` are nearly white: text on a dark label.
int whitePixels(const QImage& shot, const QRect& area) {
    int n = 0;
    // QRect's bottom() and right() are the last row and column inside the area, hence <= in both
    // loops.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (c.red() > 200 && c.green() > 200 && c.blue() > 200) ++n;
        }
    }
    return n;
}

// The screen alone: the start-up, with its camera, has tests of its own.
class ScreenWithoutStartUp : public VarnikViewController {
public:
    // With the start-up left out, the test has to take the needed steps itself: apply the device
    // class, dress the screen and place the preview.
    void viewDidLoad() override {}
};

// Gives the view's rectangle in the coordinates of `root`, and so in those of the grabbed picture.
// `root` must be an ancestor of the view, as mapTo requires.
QRect placeIn(const QWidget* view, const QWidget* root) {
    return QRect(view->mapTo(root, QPoint(0, 0)), view->size());
}

TEST(MainScreenScreenshot, RecordingOnEachDevice) {
    QTemporaryDir store;
    platform::UserDefaults::setStandardFile(store.filePath("settings.ini").toStdString());
    for (const char* name : {"pad", "phone4", "phone"}) {
        captureSettings.resetToDefaults();
        captureSettings.isShowGrid = 1;
        // Cleared in each round, so that no value from an earlier test or device takes part in the
        // next one.
        isIPhone5 = 0;
        const platform::DeviceProfile device = platform::deviceProfileNamed(name);
        platform::setCurrentDevice(device);
        ScreenWithoutStartUp controller;
        QWidget* view = controller.view();
        // Flags and scales are global, so they are set for this round's device before the
        // controller dresses itself.
        applyDeviceClass(deviceClassFor(device.idiom, device.mainScreenBounds()));
        controller.dressForDevice();
        controller.placePreview(new platform::CaptureVideoPreviewLayer(std::make_shared<platform::CaptureSession>()));
        // Set before updateInterface, so that the screen is brought into its recording state.
        pipelineFlags.recording = 1;
        controller.updateInterface();
        QImage processed(320, 240, QImage::Format_RGB32);
        processed.fill(QColor(40, 120, 200));
        // Rows 160 to 239 become green and the upper 160 stay blue. The temporary painter ends
        // with this statement, which frees the image for use in the next one.
        QPainter(&processed).fillRect(0, 160, 320, 80, QColor(60, 160, 60));
        controller.showProcessedPreview(processed);
        controller.updateFrameTime(57);
        controller.updateNextFrameText(0.75f);
        view->show();
        // The label text and the grid's first drawing can come in a later pass of the main loop. A
        // grab before that could miss them.
        ASSERT_TRUE(testsupport::runUntil([&] { return !controller.txtNext()->text().isEmpty(); }));
        ASSERT_TRUE(testsupport::runUntil([&] { return controller.gridLines()->drawCount() >= 1; }));

        const QImage shot = view->grab().toImage();
        ASSERT_TRUE(shot.save(screenshotPath(std::string("main_screen_") + name + ".png")));
        const auto what = ::testing::Message() << name;
        for (QLabel* label : {controller.txtNext(), controller.txtLength(), controller.txtFrame()}) {
            const QRect area = placeIn(label, view);
            // A label that is empty or covered would have hardly any nearly white pixels. The
            // limit of 40 asks for visible text without depending on the exact font.
            EXPECT_GT(whitePixels(shot, area), 40) << what << " " << label->objectName().toStdString();
            EXPECT_TRUE(shot.rect().contains(area)) << what;
        }
        const QRect rec = placeIn(controller.btnRec(), view);
        const QColor middle = shot.pixelColor(rec.center());
        EXPECT_GT(middle.red(), 200) << what << ": the red of the record button";
        EXPECT_LT(middle.green(), 60) << what;
        const QRect preview = placeIn(controller.processedPreview(), view);
        // Ten rows below the top edge lies in the blue part of the processed picture, so the exact
        // colour shows that this picture is on the screen and the right way up.
        EXPECT_EQ(shot.pixelColor(preview.center().x(), preview.top() + 10), QColor(40, 120, 200)) << what;
        const QColor background = shot.pixelColor(view->width() - 3, 3);
        EXPECT_LT(background.lightness(), 60) << what << ": a dark pattern behind the buttons";
        const QRect options = placeIn(controller.btnOptions(), view);
        // Dimmed text has no pixel above 200 in all three channels. The same area is counted again
        // in the idle picture below, which proves that the zero comes from the dimming and not
        // from a wrong place.
        EXPECT_EQ(whitePixels(shot, options), 0) << what << ": the options button is dim while recording";

        pipelineFlags.recording = 0;
        controller.updateInterface();
        const QImage idle = view->grab().toImage();
        EXPECT_GT(whitePixels(idle, options), 100) << what << ": and bright again afterwards";
    }
    // Device, settings and flags are shared by the whole process, so they are put back for the
    // tests that follow.
    platform::setCurrentDevice(platform::deviceProfileNamed("pad"));
    captureSettings.resetToDefaults();
    isIPhone5 = 0;
    isIPad = 0;
}

}  // namespace
