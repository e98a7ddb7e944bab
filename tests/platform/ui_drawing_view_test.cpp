/*
 * Checks that a DrawingView draws itself once, keeps the picture and shows it again until it is
 * marked or resized. The fixture lays a Swatch, which counts its drawing, over a Busy view that
 * can be made to repaint at will. The tests then compare the two counts after letting events run.
 */
#include "platform/ui/drawing_view.h"

#include <gtest/gtest.h>

#include <QPainter>

#include "platform/ui/view_alpha.h"
#include "qt_test_application.h"

namespace {

// Fills itself green and counts its drawing.
class Swatch : public platform::DrawingView {
public:
    using DrawingView::DrawingView;
    QSizeF lastSize;

protected:
    // The size is recorded so that the tests can check that the rectangle is the whole view.
    void drawRect(QPainter& painter, const QRectF& rect) override {
        lastSize = rect.size();
        painter.fillRect(rect, Qt::green);
    }
};

// A view that repaints as often as it is told to, like a live picture.
class Busy : public QWidget {
public:
    using QWidget::QWidget;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        QPainter(this).fillRect(rect(), Qt::black);
    }
};

class DrawingViews : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(100, 80);
        // Made before the swatch, so it lies beneath it. The window owns both and deletes them.
        under = new Busy(&window);
        under->setGeometry(0, 0, 100, 80);
        swatch = new Swatch(&window);
        swatch->setGeometry(10, 10, 50, 40);
        window.show();
        ASSERT_TRUE(testsupport::runUntil([&] { return swatch->drawCount() >= 1; }));
        // Gives an unwanted second draw the chance to happen before the count is fixed at 1, from
        // which the tests go on counting.
        testsupport::drainEvents();
        ASSERT_EQ(swatch->drawCount(), 1);
    }

    QWidget window;
    Busy* under = nullptr;
    Swatch* swatch = nullptr;
};

TEST_F(DrawingViews, RepaintsBeneathShowTheKeptPicture) {
    for (int frame = 0; frame < 24; ++frame) {
        const int before = under->paints;
        under->update();
        // Waiting for each repaint keeps Qt from merging the 24 updates into fewer.
        ASSERT_TRUE(testsupport::runUntil([&] { return under->paints > before; }));
    }
    EXPECT_EQ(swatch->drawCount(), 1);
    EXPECT_EQ(swatch->lastSize, QSizeF(50, 40));
    const QImage shot = window.grab().toImage();
    // The swatch covers x 10 to 59 and y 10 to 49, so (30, 30) is on it and (5, 5) shows the view
    // beneath.
    EXPECT_EQ(shot.pixelColor(30, 30), QColor(Qt::green)) << "the kept picture is shown";
    EXPECT_EQ(shot.pixelColor(5, 5), QColor(Qt::black));
}

TEST_F(DrawingViews, DrawsOncePerMarkAndPerResize) {
    swatch->setNeedsDisplay();
    swatch->setNeedsDisplay();
    EXPECT_TRUE(swatch->needsDisplay());
    ASSERT_TRUE(testsupport::runUntil([&] { return swatch->drawCount() == 2; }));
    testsupport::drainEvents();
    EXPECT_EQ(swatch->drawCount(), 2) << "two marks before a pass draw once";

    swatch->resize(60, 40);
    ASSERT_TRUE(testsupport::runUntil([&] { return swatch->drawCount() == 3; }));
    EXPECT_EQ(swatch->lastSize, QSizeF(60, 40));
    swatch->move(20, 20);
    testsupport::drainEvents();
    EXPECT_EQ(swatch->drawCount(), 3) << "moving keeps the picture";
}

TEST_F(DrawingViews, ATransparentViewDrawsAHiddenOneWaitsUntilShown) {
    // Full transparency does not count as hidden: the mark is still drawn. A mark made while
    // hidden is kept and drawn on showing.
    platform::setAlpha(swatch, 0.0);
    swatch->setNeedsDisplay();
    ASSERT_TRUE(testsupport::runUntil([&] { return swatch->drawCount() == 2; }));

    swatch->hide();
    swatch->setNeedsDisplay();
    testsupport::drainEvents();
    EXPECT_EQ(swatch->drawCount(), 2);
    swatch->show();
    ASSERT_TRUE(testsupport::runUntil([&] { return swatch->drawCount() == 3; }));
}

}  // namespace
