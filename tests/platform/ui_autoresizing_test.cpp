/*
 * Checks that a child view changes with its parent as its mask says, for visible and for hidden
 * parents. Each test sets a child's geometry and mask, resizes the parent, lets the queued events
 * run and then compares geometries.
 */
#include "platform/ui/autoresizing.h"

#include <gtest/gtest.h>

#include <QWidget>

#include "qt_test_application.h"

namespace {

using namespace platform;

TEST(Autoresizing, ViewsFollowTheirParentByMask) {
    // The parent's change goes to the flexible parts in proportion to their size. With flexible
    // width 80 and right margin 10, growing by 90 adds 80 to the width, giving 160, and 10 to the
    // margin. With both side margins at 10, growing by 100 adds 50 to each, so x goes from 10 to
    // 60.
    struct Case {
        const char* what;
        int mask;
        QSize newParent;
        QRect after;
    };
    // A 100 x 200 parent with the child at 10, 20, 80 x 160 (margins 10, 20).
    const Case cases[] = {
        {"flexible width and height", FlexibleWidth | FlexibleHeight, {50, 100}, {10, 20, 30, 60}},
        {"flexible width and height, growing", FlexibleWidth | FlexibleHeight, {300, 400}, {10, 20, 280, 360}},
        {"nothing flexible", AutoresizingNone, {50, 100}, {10, 20, 80, 160}},
        {"pinned to the right and bottom", FlexibleLeftMargin | FlexibleTopMargin, {200, 300}, {110, 120, 80, 160}},
        {"centred", FlexibleLeftMargin | FlexibleRightMargin, {200, 200}, {60, 20, 80, 160}},
        {"width and right margin share by size", FlexibleWidth | FlexibleRightMargin, {190, 200}, {10, 20, 160, 160}},
    };
    for (const Case& c : cases) {
        QWidget parent;
        parent.resize(100, 200);
        QWidget child(&parent);
        child.setGeometry(10, 20, 80, 160);
        setAutoresizingMask(&child, c.mask);
        EXPECT_EQ(autoresizingMask(&child), c.mask) << c.what;
        parent.show();
        parent.resize(c.newParent);
        testsupport::drainEvents();
        EXPECT_EQ(child.geometry(), c.after) << c.what;
    }
}

TEST(Autoresizing, AHiddenParentsResizeReachesTheViewBeforeItShows) {
    QWidget parent;
    parent.resize(480, 900);
    QWidget child(&parent);
    child.setGeometry(0, 0, 480, 900);
    setAutoresizingMask(&child, FlexibleWidth | FlexibleHeight);
    // Qt holds back a hidden widget's resize event until it is shown. The height falls by 580,
    // from 900 to 320; taken off twice it would be below zero.
    parent.setGeometry(0, 0, 480, 320);
    parent.resize(480, 320);  // twice: the second resize must not count twice
    parent.show();
    testsupport::drainEvents();
    EXPECT_EQ(child.geometry(), QRect(0, 0, 480, 320));
    parent.resize(568, 320);
    testsupport::drainEvents();
    EXPECT_EQ(child.geometry(), QRect(0, 0, 568, 320));
    setAutoresizingMask(&child, AutoresizingNone);
    parent.resize(100, 100);
    testsupport::drainEvents();
    EXPECT_EQ(child.geometry(), QRect(0, 0, 568, 320)) << "a cleared mask leaves the view alone";
}

}  // namespace
