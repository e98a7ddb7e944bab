/*
 * Checks how the band lines and the grid look, fade and redraw as real widgets in a black 480x320
 * window. The views take their geometry from the global captureSettings and device class, so a
 * test sets those first, then shows the window and lets the event loop run until drawCount or
 * ViewAnimation::runningCount reaches the awaited value. Only then does it grab pixels or read the
 * log. Two alphas are compared: platform::alpha gives the value an animation ends at, shownAlpha
 * the one on screen now.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "app/screens/device_table.h"
#include "app/screens/grid_drawing_view.h"
#include "app/screens/line_drawing_view.h"
#include "platform/base/bundle.h"
#include "platform/capture/camera_lineup.h"
#include "platform/capture/capture_device.h"
#include "platform/capture/capture_preview_layer.h"
#include "platform/capture/capture_session.h"
#include "platform/qt_test_application.h"
#include "platform/ui/interface_loader.h"
#include "platform/ui/view_alpha.h"
#include "platform/ui/view_animation.h"
#include "settings/capture_settings.h"
#include "settings/device_class.h"
#include "support/text_occurrences.h"

namespace {

// The alpha that a view shows at this moment (an animation's frame).
double shownAlpha(const QWidget* view) {
    // A widget without an opacity effect is drawn opaque, so a missing effect counts as 1.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
    return effect == nullptr ? 1.0 : effect->opacity();
}

class OverlayViews : public ::testing::Test {
protected:
    // Settings and device class are globals that outlive a test, so they are set again here. The
    // black background gives the pixel checks a known colour to blend with.
    void SetUp() override {
        captureSettings.resetToDefaults();
        isIPhone5 = 0;
        applyDeviceClass(DeviceClass::OtherPhone);
        window.resize(480, 320);
        window.setAutoFillBackground(true);
        window.setPalette(QPalette(Qt::black));
    }
    void TearDown() override {
        captureSettings.resetToDefaults();
        ViewAnimation::setCompletesImmediately(false);
    }
    // Shows the window and waits until `view` has drawn `draws` times.
    void showAndWait(platform::DrawingView* view, int draws = 1) {
        // Nothing is painted before the window is shown. The ASSERT returns from this helper only:
        // after a timeout the test is marked failed, but the calling test goes on.
        window.show();
        ASSERT_TRUE(testsupport::runUntil([&] { return view->drawCount() >= draws; }));
    }
    using ViewAnimation = platform::ViewAnimation;
    QWidget window;
};

TEST_F(OverlayViews, MadeWithAFrameTheyStartInvisible) {
    // The window is the parent and deletes its children, so the tests never delete the views they
    // make.
    auto* lines = new LineDrawingView(QRect(0, 10, 480, 300), &window);
    auto* grid = new GridDrawingView(QRect(30, 0, 568, 320), &window);
    EXPECT_EQ(lines->geometry(), QRect(0, 10, 480, 300));
    EXPECT_EQ(grid->geometry(), QRect(30, 0, 568, 320));
    EXPECT_EQ(platform::alpha(lines), 0.0);
    EXPECT_EQ(platform::alpha(grid), 0.0);
    EXPECT_EQ(shownAlpha(lines), 0.0);
    EXPECT_FALSE(lines->autoFillBackground());
    EXPECT_TRUE(grid->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(OverlayViews, FromAnInterfaceFileTheyKeepTheStoredAlpha) {
    QTemporaryDir folder;
    QFile file(folder.filePath("overlays.ui"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0"><class>Overlays</class>
 <widget class="QWidget" name="view">
  <widget class="LineDrawingView" name="blurLines">
   <property name="geometry"><rect><x>0</x><y>0</y><width>100</width><height>50</height></rect></property>
   <property name="alpha" stdset="0"><double>0.5</double></property>
  </widget>
  <widget class="GridDrawingView" name="gridLines">
   <property name="geometry"><rect><x>0</x><y>0</y><width>100</width><height>50</height></rect></property>
  </widget>
 </widget>
</ui>)");
    // Closing flushes the buffered text, so that the loader finds the complete file on disk.
    file.close();
    const std::string saved = platform::resourceFolder();
    platform::setResourceFolder(folder.path().toStdString());
    // The file names both view classes, so they have to be registered before it is loaded.
    registerOverlayViewClasses();
    LineDrawingView* lines = nullptr;
    GridDrawingView* grid = nullptr;
    platform::InterfaceBindings bindings;
    bindings.outlet("blurLines", &lines);
    bindings.outlet("gridLines", &grid);
    QWidget* root = platform::loadInterfaceFile("overlays", bindings, &window);
    // Put back before the next ASSERT: a failing one leaves the test at once, and later tests
    // would look for their files in a temporary folder that is gone.
    platform::setResourceFolder(saved);
    ASSERT_NE(root, nullptr);
    ASSERT_NE(lines, nullptr) << "made by the registered class";
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(platform::alpha(lines), 0.5);
    EXPECT_EQ(shownAlpha(lines), 0.5);
    // The file stores no alpha for the grid, so it is opaque, unlike a grid made in code with a
    // frame, which starts at 0.
    EXPECT_EQ(platform::alpha(grid), 1.0);
    EXPECT_FALSE(lines->autoFillBackground()) << "clear, as made in code";
}

TEST_F(OverlayViews, FadeFlashesTheLinesThenFadesThem) {
    auto* lines = new LineDrawingView(QRect(0, 0, 480, 320), &window);
    window.show();
    lines->fade();
    // No events have run since fade(), so this is the animation's starting frame. The view began
    // at alpha 0, which shows that fade() raises it first.
    EXPECT_EQ(shownAlpha(lines), 1.0) << "at once fully visible, also when it was invisible";
    EXPECT_EQ(platform::alpha(lines), 0.0) << "where it ends";
    EXPECT_EQ(ViewAnimation::runningCount(), 1);
    ASSERT_TRUE(testsupport::runUntil([] { return ViewAnimation::runningCount() == 0; }));
    EXPECT_EQ(shownAlpha(lines), 0.0);
}

TEST_F(OverlayViews, AppearDropsTheGridThenRaisesIt) {
    auto* grid = new GridDrawingView(QRect(0, 0, 480, 320), &window);
    // Starts visible, so that the drop to 0 made by appear() can be seen.
    platform::setAlpha(grid, 1.0);
    window.show();
    grid->appear();
    EXPECT_EQ(shownAlpha(grid), 0.0) << "at once invisible, also when it was visible";
    EXPECT_EQ(platform::alpha(grid), 1.0);
    ASSERT_TRUE(testsupport::runUntil([] { return ViewAnimation::runningCount() == 0; }));
    EXPECT_EQ(shownAlpha(grid), 1.0);
}

TEST_F(OverlayViews, BandLinesAreRedDashesAtTheBandsEdges) {
    auto* lines = new LineDrawingView(QRect(0, 0, 480, 320), &window);
    platform::setAlpha(lines, 1.0);
    showAndWait(lines);
    // 640x480 on the small phone: the lines at 106.5 and 213.5, one row each.
    const QImage shot = window.grab().toImage();
    for (const int row : {106, 213}) {
        EXPECT_EQ(shot.pixelColor(0, row), QColor(255, 0, 0)) << row;
        EXPECT_EQ(shot.pixelColor(1, row), QColor(255, 0, 0)) << row;
        EXPECT_EQ(shot.pixelColor(2, row), QColor(0, 0, 0)) << row << ": 2 on, 2 off";
        EXPECT_EQ(shot.pixelColor(3, row), QColor(0, 0, 0)) << row;
        // The pattern repeats after 4 pixels, and 476 is a multiple of 4, so a red dash starts
        // here too.
        EXPECT_EQ(shot.pixelColor(476, row), QColor(255, 0, 0)) << row << ": the whole width";
        EXPECT_EQ(shot.pixelColor(0, row - 1), QColor(0, 0, 0)) << row;
        EXPECT_EQ(shot.pixelColor(0, row + 1), QColor(0, 0, 0)) << row;
    }

    // The settings are read afresh at each redraw: a deeper band on the pad.
    isIPad = 1;
    applyDeviceClass(DeviceClass::Pad);
    captureSettings.BlurDist = 640.0f / 919.0f * 10.5f;  // 10.5 points
    // Changed settings alone do not repaint the view; it has to be marked, and the wait is for
    // exactly one more draw.
    lines->setNeedsDisplay();
    ASSERT_TRUE(testsupport::runUntil([&] { return lines->drawCount() == 2; }));
    const QImage pad = window.grab().toImage();
    // 39 + 10.5 = 49.5, and a one-point line centred there fills row 49. Its mirror image lies at
    // 320 - 49.5 = 270.5 and fills row 270.
    EXPECT_EQ(pad.pixelColor(0, 39 + 10), QColor(255, 0, 0)) << "offset 39 for 640x480 on the pad";
    EXPECT_EQ(pad.pixelColor(0, 320 - 39 - 11), QColor(255, 0, 0));
    EXPECT_EQ(pad.pixelColor(0, 106), QColor(0, 0, 0));
    // Neither SetUp nor TearDown touches isIPad, so the test puts it back itself.
    isIPad = 0;
}

TEST_F(OverlayViews, TheGridIsHalfMagentaDashesOverThePicture) {
    captureSettings.Width = 1280;
    captureSettings.Height = 720;
    captureSettings.isHD = 1;
    auto* grid = new GridDrawingView(QRect(0, 0, 480, 320), &window);
    platform::setAlpha(grid, 1.0);
    // The view logs while it draws, so the capture has to start before the window is shown.
    testing::internal::CaptureStderr();
    showAndWait(grid);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("frame: 480x320\n"), std::string::npos) << log;
    EXPECT_NE(log.find("video: 1280x720\n"), std::string::npos) << log;

    // A one-point line on a whole row covers two rows half each: a quarter
    // of magenta over black.
    const QImage shot = window.grab().toImage();
    // Half alpha times half coverage leaves 255 / 4, about 64, in red and blue. The margin of 3
    // takes up rounding in the blending.
    auto near = [](QColor c, int red, int blue) {
        return std::abs(c.red() - red) <= 3 && c.green() == 0 && std::abs(c.blue() - blue) <= 3;
    };
    // The picture is 480x270 with its top at 25, so the lines lie at 25 + 90 = 115 and 25 + 180 =
    // 205, each spread over the row before and the row itself.
    for (const int row : {114, 115, 204, 205}) {
        EXPECT_TRUE(near(shot.pixelColor(1, row), 64, 64)) << row << " " << shot.pixelColor(1, row).name().toStdString();
        EXPECT_TRUE(near(shot.pixelColor(5, row), 0, 0)) << row << ": 4 on, 4 off";
    }
    // The column lines start at the picture's top, so row 26 is inside the first dash of 4, while
    // row 20 is in the free strip above.
    for (const int column : {159, 160, 319, 320}) {
        EXPECT_TRUE(near(shot.pixelColor(column, 26), 64, 64)) << column;
        EXPECT_TRUE(near(shot.pixelColor(column, 20), 0, 0)) << column << ": nothing above the picture";
    }
    // Row 25 is the picture's top edge, and column 240 lies midway between the two column lines,
    // so only a border could colour this pixel.
    EXPECT_TRUE(near(shot.pixelColor(240, 25), 0, 0)) << "no border";
}

TEST_F(OverlayViews, TheGridDrawsOncePerMarkNotPerLivePicture) {
    platform::configureCameraFiles("", "");
    auto session = std::make_shared<platform::CaptureSession>();
    session->beginConfiguration();
    session->setSessionPreset(platform::SessionPreset::Preset640x480);
    session->addInput(platform::CaptureDeviceInput::deviceInputWithDevice(platform::CaptureDevice::defaultDevice()));
    session->commitConfiguration();
    auto* live = new platform::CaptureVideoPreviewLayer(session, &window);
    live->setGeometry(0, 0, 480, 320);
    // Made after the live layer, so it is stacked above it, and a repaint of the live picture
    // happens underneath the grid.
    auto* grid = new GridDrawingView(QRect(0, 0, 480, 320), &window);
    platform::setAlpha(grid, 1.0);

    testing::internal::CaptureStderr();
    session->startRunning();
    showAndWait(grid);
    // Counted from the grid's first draw: six live pictures have to pass before the grid is
    // marked, and six more after its second draw. Neither run may add a grid draw.
    const std::uint64_t first = live->paintedFrameCount();
    // Generous bounds: the built-in camera draws slowly under the sanitizers.
    const bool painted = testsupport::runUntil([&] { return live->paintedFrameCount() >= first + 6; }, 60000);
    grid->setNeedsDisplay();
    testsupport::runUntil([&] { return grid->drawCount() == 2; });
    const std::uint64_t second = live->paintedFrameCount();
    testsupport::runUntil([&] { return live->paintedFrameCount() >= second + 6; }, 60000);
    session->stopRunning();
    const std::string log = testing::internal::GetCapturedStderr();
    // Checked only after the session has stopped and the log capture has ended, so a failure
    // leaves neither of them running.
    ASSERT_TRUE(painted) << "the live picture repaints under the grid";
    EXPECT_EQ(grid->drawCount(), 2);
    EXPECT_EQ(testsupport::occurrences(log, "frame: 480x320"), 2) << log;
    EXPECT_EQ(testsupport::occurrences(log, "video: 640x480"), 2);
}

TEST_F(OverlayViews, ATransparentGridStillLogsItsRedraw) {
    auto* grid = new GridDrawingView(QRect(0, 0, 480, 320), &window);
    testing::internal::CaptureStderr();
    // The grid is at alpha 0 here, yet drawCount must still rise; skipping the draw of an
    // invisible grid would make this wait time out.
    showAndWait(grid);
    grid->setNeedsDisplay();
    testsupport::runUntil([&] { return grid->drawCount() == 2; });
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(platform::alpha(grid), 0.0);
    EXPECT_EQ(testsupport::occurrences(log, "frame: 480x320"), 2) << log;
}

}  // namespace
