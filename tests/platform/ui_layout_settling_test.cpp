/*
 * Checks that settling a Qt layout at a given size places the widgets, nested layouts included,
 * and then removes the layouts. Each case builds a fresh screen, settles it and compares the
 * frames with worked-out values. It then shows the window, moves the column and lengthens the
 * label text: with a layout still in place, the next event pass would undo both.
 */
#include "platform/ui/layout_settling.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "platform/ui/view_animation.h"
#include "qt_test_application.h"

namespace {

// A screen of two columns: a picture area that grows up to 300 points and a
// column of at least 50 with a label in it.
struct Screen {
    QWidget root;
    QWidget* picture = new QWidget;
    QWidget* column = new QWidget;
    QLabel* label = new QLabel("short");
    QWidget* hidden = new QWidget(&root);

    Screen() {
        auto* layout = new QHBoxLayout(&root);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        picture->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        picture->setMaximumWidth(300);
        column->setMinimumWidth(50);
        layout->addWidget(picture);
        layout->addWidget(column);
        auto* inner = new QVBoxLayout(column);
        inner->setContentsMargins(5, 5, 5, 5);
        inner->addWidget(label);
        inner->addStretch();
        // This child of the root is never added to the layout, so the test can expect its odd
        // frame back unchanged.
        hidden->setGeometry(1, 2, 3, 4);
        hidden->hide();
    }
};

TEST(SettleLayout, OneFileFitsEverySizeThenFramesStay) {
    struct Case {
        QSize size;
        int pictureWidth;
    };
    // At 200 wide the column keeps its minimum of 50 and the picture gets 150. At 400 the picture
    // stops at its maximum of 300, leaving 100.
    for (const Case c : {Case{{200, 100}, 150}, Case{{400, 300}, 300}}) {
        Screen s;
        platform::settleLayout(&s.root, c.size);
        EXPECT_EQ(s.root.size(), c.size);
        EXPECT_EQ(s.picture->geometry(), QRect(0, 0, c.pictureWidth, c.size.height())) << c.size.width();
        EXPECT_EQ(s.column->geometry(), QRect(c.pictureWidth, 0, c.size.width() - c.pictureWidth, c.size.height()));
        EXPECT_EQ(s.label->geometry().topLeft(), QPoint(5, 5)) << "the column's own layout ran too";
        EXPECT_EQ(s.hidden->geometry(), QRect(1, 2, 3, 4));
        EXPECT_EQ(s.root.layout(), nullptr);
        EXPECT_EQ(s.column->layout(), nullptr);
        // A Qt layout can impose a minimum size on its top-level widget, so this checks that none
        // is left behind.
        EXPECT_EQ(s.root.minimumSize(), QSize(0, 0));

        // A frame set afterwards holds, also when a label's text grows.
        s.root.show();
        platform::setFrame(s.column, s.column->geometry().translated(-110, 0));
        const QRect label = s.label->geometry();
        s.label->setText("a much longer text than before");
        testsupport::drainEvents();
        EXPECT_EQ(s.column->geometry().x(), c.pictureWidth - 110);
        EXPECT_EQ(s.label->geometry(), label);
    }
}

}  // namespace
