// Renders a sample interface file with every control, then an alert and then
// the activity indicator over a veil, saves the pictures into the build
// folder (screenshots/) and checks a few pixels of each.
#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>
#include <QWidget>
#include <cstdlib>
#include <vector>

#include "platform/base/bundle.h"
#include "platform/shell/key_window.h"
#include "platform/ui/activity_indicator.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/image_view.h"
#include "platform/ui/images.h"
#include "platform/ui/interface_loader.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/segmented_control.h"
#include "platform/ui/slider.h"
#include "platform/ui/switch_control.h"
#include "platform/ui/view_alpha.h"
#include "qt_test_application.h"

namespace {

const QColor patternDark(40, 44, 52);
const QColor patternLight(56, 60, 68);

QImage solid(QSize size, QColor colour) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// Gives the colour expected under a black layer of the given opacity. Adding 0.5 before the cast
// rounds to the nearest integer: a red of 40 under 0.4 becomes 24.5, cut to 24.
QColor veiled(QColor c, double alpha) {
    auto f = [alpha](int v) { return static_cast<int>(v * (1.0 - alpha) + 0.5); };
    return QColor(f(c.red()), f(c.green()), f(c.blue()));
}

// Compares channel by channel, so that small rounding differences in blending pass while a wrong
// colour fails. The label tells which pixel was meant.
void expectNear(QColor got, QColor want, const char* what, int tolerance = 3) {
    EXPECT_NEAR(got.red(), want.red(), tolerance) << what;
    EXPECT_NEAR(got.green(), want.green(), tolerance) << what;
    EXPECT_NEAR(got.blue(), want.blue(), tolerance) << what;
}

// Saving an image does not create missing folders, so the folder is made first. The path starts at
// the test program's own folder and therefore needs a running application object.
QString screenshotPath(const char* name) {
    const QString folder = QCoreApplication::applicationDirPath() + "/../screenshots";
    QDir().mkpath(folder);
    return QDir::cleanPath(folder + "/" + name);
}

// The loader fills these pointers through the outlets bound in the test. They start as null, so an
// outlet that was not connected can be told from one that was.
struct Screen {
    QWidget* view = nullptr;
    platform::ImageView* sliderBar = nullptr;
    platform::Slider* sliderBlur = nullptr;
    platform::ImageView* processedPreview = nullptr;
    platform::SegmentedControl* controlFPS = nullptr;
    platform::SegmentedControl* controlResolution = nullptr;
    platform::Switch* switchLive = nullptr;
    platform::Switch* switchGrid = nullptr;
    platform::ActivityIndicator* spinner = nullptr;
    int presses = 0;
};

TEST(Screenshot, EveryControlAnAlertAndTheWaitVeil) {
    // The resource folder is a global setting, so the old value is kept and put back at the end of
    // the test.
    const std::string saved = platform::resourceFolder();
    platform::setResourceFolder(testsupport::testUiFolder());

    QWidget window;
    window.setFixedSize(568, 320);
    platform::setKeyWindow(&window);
    QImage tile(8, 8, QImage::Format_RGB32);
    tile.fill(patternDark);
    // The painter is a temporary that ends with this statement, so drawing on the tile is finished
    // before the tile is handed on as a pattern.
    QPainter(&tile).fillRect(0, 0, 4, 4, patternLight);
    platform::setBackgroundPattern(&window, tile);

    Screen s;
    platform::InterfaceBindings bindings;
    bindings.outlet("view", &s.view);
    bindings.outlet("sliderBar", &s.sliderBar);
    bindings.outlet("sliderBlur", &s.sliderBlur);
    bindings.outlet("processedPreview", &s.processedPreview);
    bindings.outlet("controlFPS", &s.controlFPS);
    bindings.outlet("controlResolution", &s.controlResolution);
    bindings.outlet("switchLive", &s.switchLive);
    bindings.outlet("switchGrid", &s.switchGrid);
    bindings.outlet("spinner", &s.spinner);
    bindings.action("doPhoto:", [&](QObject*) { ++s.presses; });
    ASSERT_NE(platform::loadInterfaceFile("screenshot_sample", bindings, &window), nullptr);
    ASSERT_NE(s.sliderBlur, nullptr);
    ASSERT_NE(s.processedPreview, nullptr);

    s.sliderBar->setImage(solid({60, 320}, QColor(90, 90, 90)));
    QImage thumb(22, 22, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels. Clearing it first keeps the corners transparent and
    // gives the smoothed edge of the circle something defined to blend with.
    thumb.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is passed to the slider.
        QPainter p(&thumb);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(255, 149, 0));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(1, 1, 20, 20));
    }
    s.sliderBlur->setThumbImage(thumb);
    s.sliderBlur->setMinimumTrackImage(solid({12, 6}, QColor(230, 60, 60)), QMargins(1, 0, 5, 0));
    s.sliderBlur->setMaximumTrackImage(solid({20, 6}, QColor(200, 200, 200)), QMargins(10, 0, 10, 0));
    s.sliderBlur->setVertical(true);

    // A processed frame straight from pipeline memory: B, G, R, A bytes.
    std::vector<unsigned char> frame(64 * 48 * 4);
    // Each pixel takes four bytes, blue first. The bytes 200, 100, 50 must therefore show up as
    // red 50, green 100, blue 200 in the preview check below; swapped channels would fail it.
    for (std::size_t i = 0; i < frame.size(); i += 4) {
        frame[i] = 200;
        frame[i + 1] = 100;
        frame[i + 2] = 50;
        frame[i + 3] = 255;
    }
    // The last argument is the length of a row in bytes: 64 pixels of 4 bytes make 256.
    s.processedPreview->setImage(platform::imageFromBgraPixels(frame.data(), 64, 48, 64 * 4));
    s.controlResolution->setEnabledForSegment(false, 3);
    s.spinner->setStyle(platform::ActivityIndicator::Style::Gray);
    s.spinner->startAnimating();
    window.show();

    const QImage controls = window.grab().toImage();
    ASSERT_TRUE(controls.save(screenshotPath("ui_controls.png")));
    // Pixel positions inside the scrolled area are given from this window point, so an offset of
    // (200, 6) reads window pixel (430, 42).
    const QPoint inScroll(230, 36);
    // The 8 x 8 tile repeats from the window's corner: its light quarter is at
    // x % 8 < 4 and y % 8 < 4. These pixels lie inside one tile, clear of its edges.
    expectNear(controls.pixelColor(521, 297), patternLight, "background pattern, light quarter");
    // 526 % 8 is 6, past the light half, while 297 % 8 is 1. The next check swaps the roles with
    // 521 % 8 = 1 and 302 % 8 = 6.
    expectNear(controls.pixelColor(526, 297), patternDark, "background pattern, dark beside the light");
    expectNear(controls.pixelColor(521, 302), patternDark, "background pattern, dark below the light");
    // 300 % 8 is 4, the first dark row of a tile. The alert and veil checks read this same pixel
    // again, so its uncovered colour is settled here.
    expectNear(controls.pixelColor(520, 300), patternDark, "background pattern");
    expectNear(controls.pixelColor(30, 2), QColor(90, 90, 90), "slider bar image");
    expectNear(controls.pixelColor(144, 84), QColor(50, 100, 200), "BGRA preview");
    expectNear(controls.pixelColor(inScroll + QPoint(200, 6)), QColor(0, 122, 255), "selected segment");
    expectNear(controls.pixelColor(inScroll + QPoint(15, 6)), QColor(255, 255, 255), "unselected segment");
    expectNear(controls.pixelColor(inScroll + QPoint(200, 92)), QColor(76, 217, 100), "switch on");
    expectNear(controls.pixelColor(inScroll + QPoint(230, 129)), QColor(229, 229, 229), "switch off");
    // The thumb's centre is in the slider's own coordinates and must be mapped to the window
    // before it can index the picture.
    const QPoint thumbAt = s.sliderBlur->mapTo(&window, s.sliderBlur->thumbCentre().toPoint());
    expectNear(controls.pixelColor(thumbAt), QColor(255, 149, 0), "slider thumb");
    // Window y grows downwards and the window is 320 high, so a value under 160 means the upper
    // half.
    EXPECT_LT(thumbAt.y(), 160) << "two thirds up a slider that rises from the bottom";
    // The thumb circle has a radius of 10, so 40 pixels from its centre is well clear of it and
    // reads the bare track.
    expectNear(controls.pixelColor(thumbAt + QPoint(0, 40)), QColor(230, 60, 60), "minimum track below the thumb");
    expectNear(controls.pixelColor(thumbAt - QPoint(0, 40)), QColor(200, 200, 200), "maximum track above");

    auto* alert = new platform::AlertView("Done", "Timelapse saved to the\nCamera Roll.", nullptr, "OK", "Play");
    alert->showAlert();
    const QImage alertShot = window.grab().toImage();
    ASSERT_TRUE(alertShot.save(screenshotPath("ui_alert.png")));
    // The box is looked up by object name, so renaming it in the alert would make this lookup
    // return null.
    const QRect box = alert->findChild<QWidget*>("alertBox")->geometry();
    EXPECT_EQ(box.center(), window.rect().center());
    expectNear(alertShot.pixelColor(box.topLeft() + QPoint(20, 4)), QColor(248, 248, 248), "alert box");
    // Under 0.4 black the dark colour (40, 44, 52) becomes (24, 26, 31).
    expectNear(alertShot.pixelColor(520, 300), veiled(patternDark, 0.4), "window under the alert");
    alert->dismissWithButtonIndex(0);
    // Events posted by the dismissal run here. The alert must be gone before the next picture,
    // which is compared with colours of the uncovered window.
    testsupport::drainEvents();

    // The veil is a child of the window and the indicator a child of the veil, all on the stack.
    // Declared in this order they are destroyed from the innermost out, so no parent deletes a
    // child that lives on the stack.
    QWidget veil(&window);
    veil.setGeometry(window.rect());
    veil.setAutoFillBackground(true);
    QPalette black = veil.palette();
    black.setColor(QPalette::Window, Qt::black);
    veil.setPalette(black);
    platform::ActivityIndicator indicator(platform::ActivityIndicator::Style::WhiteLarge, &veil);
    indicator.setCentre(veil.rect().center());
    platform::setAlpha(&veil, 0.7);
    veil.show();
    indicator.startAnimating();
    const QImage waitShot = window.grab().toImage();
    ASSERT_TRUE(waitShot.save(screenshotPath("ui_wait_veil.png")));
    expectNear(waitShot.pixelColor(520, 300), veiled(patternDark, 0.7), "window under the veil");
    // The expected colour comes from the first picture, so this checks the veil's strength without
    // fixing the button's own colour.
    expectNear(waitShot.pixelColor(500, 140), veiled(controls.pixelColor(500, 140), 0.7), "a button under the veil");
    int brightest = 0;
    const QRect spin = indicator.geometry();
    // A black veil at 0.7 leaves at most about 77 of a 255 channel from the window below. A red
    // value above 150 can therefore only come from the indicator's spokes, whichever of them is
    // brightest at this moment.
    for (int y = spin.top(); y <= spin.bottom(); ++y) {
        for (int x = spin.left(); x <= spin.right(); ++x) brightest = std::max(brightest, waitShot.pixelColor(x, y).red());
    }
    EXPECT_GT(brightest, 150) << "white spokes show through the veil";

    // The key window is a local of this test, so it is unregistered before it goes out of scope.
    platform::setKeyWindow(nullptr);
    platform::setResourceFolder(saved);
}

}  // namespace
