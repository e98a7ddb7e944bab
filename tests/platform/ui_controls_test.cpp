/*
 * Checks the controls and views of the user interface one by one, mostly without showing a window.
 * State is set in code, user input is imitated by sending mouse events or by calling the ByUser
 * methods, and drawing is judged by grabbing a view into an image and reading single pixels. Spy
 * counts signals, which is how the tests tell a user's change from one made in code.
 */
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QScrollBar>
#include <filesystem>

#include "platform/base/bundle.h"
#include "platform/ui/activity_indicator.h"
#include "platform/ui/image_view.h"
#include "platform/ui/images.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/segmented_control.h"
#include "platform/ui/slider.h"
#include "platform/ui/switch_control.h"
#include "platform/ui/view_alpha.h"
#include "qt_test_application.h"

namespace {

// Counts a signal's emissions.
struct Spy {
    int n = 0;
    template <class Sender, class Signal>
    Spy(Sender* sender, Signal signal) {
        QObject::connect(sender, signal, [this] { ++n; });
    }
    int count() const { return n; }
};

// Sends a press and a release straight to the widget, in its own coordinates. sendEvent returns
// after the widget has handled the event, so the result can be checked at once and the widget need
// not be on screen.
void click(QWidget* target, QPointF at) {
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // The buttons argument is the state after the event, hence none on release.
        QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    }
}

TEST(SegmentedControl, SelectionIsASegmentOrNone) {
    platform::SegmentedControl control;
    control.setTitles({"640", "720", "1080", "front", "front 720"});
    EXPECT_EQ(control.selectedSegmentIndex(), -1);
    // Each pair is the index set and the index expected: an index outside 0 to 4 clears the
    // selection instead of being clamped or ignored.
    const int cases[][2] = {{2, 2}, {-1, -1}, {5, -1}, {4, 4}, {-7, -1}, {0, 0}};
    for (const auto& c : cases) {
        control.setSelectedSegmentIndex(c[0]);
        EXPECT_EQ(control.selectedSegmentIndex(), c[1]) << c[0];
    }
    control.setSelectedSegmentIndex(4);
    control.setTitles({"a", "b"});
    EXPECT_EQ(control.selectedSegmentIndex(), -1) << "a segment that is gone is no longer selected";
}

TEST(SegmentedControl, SegmentsAreEnabledOneByOne) {
    platform::SegmentedControl control;
    control.setTitles({"640", "720", "1080", "front", "front 720"});
    // Five segments over 500 pixels are 100 wide each, so the clicks below at x 450 and x 150 fall
    // in segments 4 and 1.
    control.resize(500, 29);
    control.setSelectedSegmentIndex(3);
    Spy changes(&control, &platform::SegmentedControl::valueChanged);
    // Segment 3 is the selected one: disabling it must neither move the selection nor send a
    // change.
    control.setEnabledForSegment(false, 3);
    control.setEnabledForSegment(false, 4);
    control.setEnabledForSegment(false, 9);  // no such segment: ignored
    const bool expected[] = {true, true, true, false, false};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(control.isEnabledForSegment(i), expected[i]) << i;
    EXPECT_FALSE(control.isEnabledForSegment(-1));
    EXPECT_FALSE(control.isEnabledForSegment(5));
    EXPECT_EQ(control.selectedSegmentIndex(), 3) << "disabling keeps the selection on show";

    control.selectByUser(4);  // disabled
    click(&control, {450, 14});  // the disabled fifth segment
    EXPECT_EQ(control.selectedSegmentIndex(), 3);
    EXPECT_EQ(changes.count(), 0);

    click(&control, {150, 14});  // the second segment
    EXPECT_EQ(control.selectedSegmentIndex(), 1);
    EXPECT_EQ(changes.count(), 1);
    // Picking the segment that is already selected is no change, so the count stays at 1.
    control.selectByUser(1);  // the selected one again
    EXPECT_EQ(changes.count(), 1);
    control.setEnabledForSegment(true, 4);
    control.selectByUser(4);
    EXPECT_EQ(control.selectedSegmentIndex(), 4);
    EXPECT_EQ(changes.count(), 2);
    control.setEnabled(false);
    control.selectByUser(0);
    EXPECT_EQ(control.selectedSegmentIndex(), 4) << "a disabled control takes no pick";
}

TEST(Switch, OnlyTheUsersFlipSendsAChange) {
    platform::Switch flip;
    Spy changes(&flip, &platform::Switch::valueChanged);
    EXPECT_FALSE(flip.isOn());
    // A state set in code is silent; the count moves with flipByUser, and then only while the
    // switch is enabled.
    flip.setOn(true);
    EXPECT_TRUE(flip.isOn());
    EXPECT_EQ(changes.count(), 0);
    flip.flipByUser();
    EXPECT_FALSE(flip.isOn());
    EXPECT_EQ(changes.count(), 1);
    flip.setEnabled(false);
    flip.flipByUser();
    EXPECT_FALSE(flip.isOn());
    EXPECT_EQ(changes.count(), 1);
}

TEST(Slider, ValueStaysInItsRange) {
    platform::Slider slider;
    slider.setMaximumValue(2.0f);
    // Each pair is the value set and the value expected; the minimum is left at its default, to
    // which -1 is raised.
    const float cases[][2] = {{0.5f, 0.5f}, {-1.0f, 0.0f}, {3.0f, 2.0f}, {2.0f, 2.0f}};
    for (const auto& c : cases) {
        slider.setValue(c[0]);
        EXPECT_FLOAT_EQ(slider.value(), c[1]) << c[0];
    }
    slider.setMaximumValue(1.0f);
    EXPECT_FLOAT_EQ(slider.value(), 1.0f) << "a narrower range pulls the value in";
    // The new minimum lies above the maximum of 1, so it pushes the maximum up to 1.5, and the
    // value can only be 1.5 too.
    slider.setMinimumValue(1.5f);
    EXPECT_FLOAT_EQ(slider.maximumValue(), 1.5f);
    EXPECT_FLOAT_EQ(slider.value(), 1.5f);
}

TEST(Slider, TurnedVerticalItRunsUpFromTheBottom) {
    QWidget parent;
    platform::Slider slider(&parent);
    slider.setGeometry(10, 100, 200, 30);
    // Taken before the turn. QRect rounds its centre down, here to (109, 114), and a 30 x 200
    // rectangle has that centre when it starts at (95, 15).
    const QPoint centre = slider.geometry().center();
    slider.setVertical(true);
    EXPECT_EQ(slider.size(), QSize(30, 200));
    EXPECT_EQ(slider.geometry().center(), centre) << "turned about its centre";

    // The thumb's length along the track. Its centre stays half a thumb from either end, so it
    // travels 200 - 23 = 177 pixels and the value is (188.5 - y) / 177. At y 100 that is 88.5 /
    // 177 = 0.5; for the last case y is 144.25, which gives 0.25. Points beyond the travel, such
    // as y 200 and y 0, are held to the range.
    const float thumb = 23.0f;
    struct Case {
        QPointF at;
        float value;
    };
    const Case cases[] = {
        {{15, 200}, 0.0f},                       // bottom: minimum
        {{15, 0}, 1.0f},                         // top: maximum
        {{15, 100}, 0.5f},                       // middle
        {{15, 200 - thumb / 2 - (200 - thumb) * 0.25f}, 0.25f},
    };
    for (const Case& c : cases) EXPECT_NEAR(slider.valueAt(c.at), c.value, 1e-5) << c.at.y();
    slider.setValue(0.0f);
    EXPECT_GT(slider.thumbCentre().y(), 150.0) << "minimum thumb sits low";

    Spy changes(&slider, &platform::Slider::valueChanged);
    Spy ends(&slider, &platform::Slider::touchUpInside);
    // By the same rule y 30 stands for 158.5 / 177, about 0.9. The press and release together send
    // one change and one end.
    click(&slider, {15, 30});
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(ends.count(), 1);
    EXPECT_GT(slider.value(), 0.8f);

    // Turning back must give the exact first rectangle, with no drift from the rounded centre.
    slider.setVertical(false);
    EXPECT_EQ(slider.geometry(), QRect(10, 100, 200, 30));
}

TEST(Slider, DrawsItsImagesWithTheThumbAtTheValue) {
    QImage thumb(20, 20, QImage::Format_ARGB32);
    thumb.fill(Qt::green);
    QImage minimum(10, 6, QImage::Format_ARGB32);
    minimum.fill(Qt::red);
    QImage maximum(10, 6, QImage::Format_ARGB32);
    maximum.fill(Qt::blue);
    platform::Slider slider;
    // With a thumb 20 wide, its centre travels 180 pixels, and at 0.5 it sits at 10 + 90 = 100.
    // The thumb covers about 90 to 110, so x 40 lies on the minimum track and x 160 on the maximum
    // track. Each image has a single colour, so stretching does not affect the pixels read.
    slider.resize(200, 30);
    slider.setThumbImage(thumb);
    slider.setMinimumTrackImage(minimum, QMargins(1, 0, 5, 0));
    slider.setMaximumTrackImage(maximum, QMargins(4, 0, 4, 0));
    slider.setValue(0.5f);
    const QImage shot = slider.grab().toImage();
    EXPECT_EQ(shot.pixelColor(100, 15), QColor(Qt::green));
    EXPECT_EQ(shot.pixelColor(40, 15), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(160, 15), QColor(Qt::blue));
}

TEST(ImageView, ShowsBgraMemoryWithoutCopyingIt) {
    // Two pixels a row, rows 12 bytes apart; B, G, R, A bytes.
    std::vector<unsigned char> pixels(24, 0);
    const unsigned char pixel11[] = {10, 20, 30, 0};
    // Row 1 starts at byte 12 and its second pixel 4 bytes later. The bytes are blue 10, green 20,
    // red 30 and alpha 0, so the colour read back is (30, 20, 10).
    std::copy(pixel11, pixel11 + 4, pixels.begin() + 12 + 4);
    int released = 0;
    {
        platform::ImageView view;
        {
            // The callback runs when the last QImage sharing the memory goes. The inner scope
            // drops the local one while the view still holds its own, so nothing is released until
            // the view gets another image. The pixels must live until then.
            QImage image = platform::imageFromBgraPixels(pixels.data(), 2, 2, 12, [&] { ++released; });
            ASSERT_FALSE(image.isNull());
            EXPECT_EQ(image.constBits(), pixels.data());
            EXPECT_EQ(image.pixelColor(1, 1), QColor(30, 20, 10)) << "alpha is not drawn";
            view.setImage(image);
        }
        EXPECT_EQ(view.image().constBits(), pixels.data());
        EXPECT_EQ(released, 0) << "the view still shows it";
        view.setImage(QImage());
        EXPECT_EQ(released, 1);
    }
    // The view is destroyed by now, and that must not release the memory a second time.
    EXPECT_EQ(released, 1);

    int refused = 0;
    // Four pixels of 4 bytes need 16 bytes a row, more than the 12 given. The callback runs for a
    // refusal too, so a caller never has to release the memory itself.
    EXPECT_TRUE(platform::imageFromBgraPixels(pixels.data(), 4, 2, 12, [&] { ++refused; }).isNull())
        << "rows shorter than the width";
    EXPECT_TRUE(platform::imageFromBgraPixels(nullptr, 2, 2, 8, [&] { ++refused; }).isNull());
    EXPECT_EQ(refused, 2) << "refused memory is released at once";
}

TEST(ImageView, CyclesItsAnimationImages) {
    std::vector<QImage> frames;
    for (QColor c : {QColor(Qt::red), QColor(Qt::black)}) {
        QImage frame(4, 4, QImage::Format_RGB32);
        frame.fill(c);
        frames.push_back(frame);
    }
    platform::ImageView view;
    view.resize(8, 8);
    // Without images, starting is ignored and the view stays stopped.
    view.startAnimating();
    EXPECT_FALSE(view.isAnimating()) << "nothing to animate";
    view.setAnimationImages(frames);
    view.setAnimationDuration(0.5);
    view.startAnimating();
    ASSERT_TRUE(view.isAnimating());
    EXPECT_EQ(view.currentAnimationFrame(), 0);
    // The point (4, 4) lies inside the picture whether the 4 x 4 frame is centred in the 8 x 8
    // view or scaled to fill it.
    EXPECT_EQ(view.grab().toImage().pixelColor(4, 4), QColor(Qt::red));
    view.advanceAnimation();
    EXPECT_EQ(view.currentAnimationFrame(), 1);
    EXPECT_EQ(view.grab().toImage().pixelColor(4, 4), QColor(Qt::black));
    // Stepping past the last frame wraps to the first; -1 is kept for a view that is not
    // animating.
    view.advanceAnimation();
    EXPECT_EQ(view.currentAnimationFrame(), 0);
    ASSERT_TRUE(testsupport::runUntil([&] { return view.currentAnimationFrame() == 1; }))
        << "the timer steps it";
    view.stopAnimating();
    EXPECT_EQ(view.currentAnimationFrame(), -1);
}

TEST(ActivityIndicator, SpinsOnlyWhileShown) {
    QWidget veil;
    veil.resize(200, 100);
    platform::ActivityIndicator indicator(platform::ActivityIndicator::Style::WhiteLarge, &veil);
    EXPECT_EQ(indicator.size(), QSize(37, 37));
    // The side of 37 is odd, so there is an exact middle pixel: x runs from 82 to 118 and y from
    // 32 to 68.
    indicator.setCentre({100, 50});
    EXPECT_EQ(indicator.geometry().center(), QPoint(100, 50));
    // isHidden reads the widget's own flag. isVisible would be false throughout, as the veil is
    // never shown.
    EXPECT_TRUE(indicator.isHidden());
    indicator.startAnimating();
    EXPECT_TRUE(indicator.isAnimating());
    EXPECT_FALSE(indicator.isHidden());
    indicator.stopAnimating();
    EXPECT_FALSE(indicator.isAnimating());
    EXPECT_TRUE(indicator.isHidden());
}

TEST(ScrollView, ContentSizeAndScrolling) {
    platform::ScrollView view;
    view.resize(200, 100);
    // A default QSize is invalid, which tells a content size never set from an empty one.
    EXPECT_EQ(view.contentSize(), QSize());
    view.setContentSize(QSize(200, 400));
    EXPECT_EQ(view.contentSize(), QSize(200, 400));
    view.show();
    EXPECT_EQ(view.verticalScrollBar()->maximum() > 0, true);
    view.setScrollEnabled(false);
    EXPECT_EQ(view.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    view.setScrollEnabled(true);
    EXPECT_TRUE(view.isScrollEnabled());
}

TEST(ScrollView, IndicatorsLieOverTheContent) {
    // A content as wide as the view but taller scrolls up and down only.
    platform::ScrollView view;
    view.resize(200, 100);
    view.setContentSize(QSize(200, 400));
    view.show();
    testsupport::drainEvents();
    // The viewport keeps the full size, so the scroll bars take no room. A vertical bar that took
    // some would leave less than 200 pixels for the content and make it scroll sideways as well.
    // The vertical range is 400 - 100 = 300.
    EXPECT_EQ(view.viewport()->size(), QSize(200, 100));
    EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(view.verticalScrollBar()->maximum(), 300);
}

TEST(Views, AlphaAndBackgroundPatternShowInThePicture) {
    QWidget parent;
    parent.resize(40, 20);
    QImage tile(2, 2, QImage::Format_RGB32);
    tile.fill(Qt::white);
    tile.setPixelColor(1, 0, Qt::black);
    platform::setBackgroundPattern(&parent, tile);
    QWidget child(&parent);
    child.setGeometry(20, 0, 20, 20);
    // A child widget does not paint its window colour by itself; without this the pattern would
    // show through unblended.
    child.setAutoFillBackground(true);
    QPalette palette = child.palette();
    palette.setColor(QPalette::Window, Qt::red);
    child.setPalette(palette);
    platform::setAlpha(&child, 0.5);
    const QImage shot = parent.grab().toImage();
    EXPECT_EQ(shot.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(shot.pixelColor(1, 0), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(2, 0), QColor(Qt::white)) << "the pattern repeats";
    // Row 1 of the tile is white throughout, so the colour beneath is known: green and blue are
    // half of 255, about 128, with 2 allowed for rounding.
    const QColor blended = shot.pixelColor(30, 1);  // red at half over white
    EXPECT_EQ(blended.red(), 255);
    EXPECT_NEAR(blended.green(), 128, 2);
    EXPECT_NEAR(blended.blue(), 128, 2);
}

TEST(Images, NamedImagesComeFromTheBundle) {
    const auto folder = std::filesystem::temp_directory_path() / "ui_controls_test_images";
    std::filesystem::create_directories(folder);
    QImage dot(3, 3, QImage::Format_ARGB32);
    dot.fill(Qt::red);
    ASSERT_TRUE(dot.save(QString::fromStdString((folder / "red_dot.png").string())));
    // The resource folder is shared by the whole process, so it is put back for the tests that
    // follow.
    const std::string saved = platform::resourceFolder();
    platform::setResourceFolder(folder.string());
    EXPECT_EQ(platform::imageNamed("red_dot.png").size(), QSize(3, 3));
    testing::internal::CaptureStderr();
    // A missing image gives a null image and names the file on standard error.
    EXPECT_TRUE(platform::imageNamed("red_dot_iPad.png").isNull());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("red_dot_iPad.png"), std::string::npos);
    platform::setResourceFolder(saved);
    std::filesystem::remove_all(folder);
}

}  // namespace
