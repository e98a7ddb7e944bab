#pragma once

class QWidget;

namespace platform {

// Which of a view's margins and sizes follow its parent's size, by the phone
// platform's numbers: a view with a flexible width and height (2 | 16 = 18)
// keeps its four margins and grows and shrinks with its parent. Where several
// parts of one axis are flexible, the change is shared in proportion to their
// sizes. Main thread.
enum AutoresizingMask : int {
    AutoresizingNone = 0,
    FlexibleLeftMargin = 1,
    FlexibleWidth = 2,
    FlexibleRightMargin = 4,
    FlexibleTopMargin = 8,
    FlexibleHeight = 16,
    FlexibleBottomMargin = 32,
};

// Sets the mask of `view`, which then follows each later resize of its
// present parent (as soon as the resize reaches the parent: at once for a
// shown parent, before it is shown otherwise), starting from the parent's
// size at this call.
void setAutoresizingMask(QWidget* view, int mask);
int autoresizingMask(const QWidget* view);

}  // namespace platform
