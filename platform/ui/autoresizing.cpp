/*
 * Keeps a widget's geometry in step with its parent's size through a helper object that is a child
 * of the widget and filters the parent's events. The public functions look for that helper among
 * the widget's children, so setting a mask again updates it instead of adding a second one. On a
 * parent resize the helper compares the size it last saw with the new one, has each axis split the
 * difference among its flexible parts, and moves the widget.
 */
#include "platform/ui/autoresizing.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <cmath>

namespace platform {
namespace {

// One axis of a view inside its parent: the margin before, the size and the
// margin after, with the bits that make each flexible.
struct Axis {
    int before;
    int size;
    int parent;
    bool flexBefore, flexSize, flexAfter;

    // The new start and size when the parent's extent becomes `newParent`.
    std::pair<int, int> follow(int newParent) const {
        // Negative when the view reaches past its parent's end; such a margin counts as 0 in the
        // sharing below.
        const double after = parent - before - size;
        const double delta = newParent - parent;
        const double parts[3] = {flexBefore ? double(before) : 0.0, flexSize ? double(size) : 0.0,
                                 flexAfter ? std::max(after, 0.0) : 0.0};
        const int flexible = int(flexBefore) + int(flexSize) + int(flexAfter);
        if (flexible == 0 || delta == 0.0) return {before, size};
        const double total = parts[0] + parts[1] + parts[2];
        auto share = [&](int i, bool flex) {
            if (!flex) return 0.0;
            // When the flexible parts all measure 0 there are no proportions to go by, so they
            // share the change equally.
            return total > 0.0 ? delta * parts[i] / total : delta / flexible;
        };
        const double start = before + share(0, flexBefore);
        // With before 10, size 80, parent 100, and size and after flexible, growing to 190 shares
        // 90 as 80 and 10: the start stays at 10, the end becomes 170 and the size 160.
        const double end = before + size + share(0, flexBefore) + share(1, flexSize);
        const int newStart = int(std::lround(start));
        // Both edges are rounded and the size is taken between them, so the far edge lands on its
        // own nearest pixel. A shrinking parent cannot make the size negative.
        return {newStart, std::max(0, int(std::lround(end)) - newStart)};
    }
};

class Autoresizer : public QObject {
public:
    // Owned by the view as its QObject child, so it is destroyed with it.
    Autoresizer(QWidget* view, int mask) : QObject(view), view_(view), mask_(mask) {
        watch();
    }

    int mask() const { return mask_; }
    void setMask(int mask) {
        mask_ = mask;
        watch();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent_ && event->type() == QEvent::Resize) follow();
        // The parent must still handle its own events, so none is swallowed.
        return false;
    }

private:
    void watch() {
        // The view may have moved to another parent since the last call, so the old one is let go
        // first. The present size becomes the new baseline.
        if (parent_ != nullptr) parent_->removeEventFilter(this);
        parent_ = view_->parentWidget();
        if (parent_ == nullptr) return;
        parentSize_ = parent_->size();
        parent_->installEventFilter(this);
    }

    void follow() {
        const QSize now = parent_->size();
        const QRect frame = view_->geometry();
        const Axis horizontal{frame.x(), frame.width(), parentSize_.width(), (mask_ & FlexibleLeftMargin) != 0,
                              (mask_ & FlexibleWidth) != 0, (mask_ & FlexibleRightMargin) != 0};
        const Axis vertical{frame.y(), frame.height(), parentSize_.height(), (mask_ & FlexibleTopMargin) != 0,
                            (mask_ & FlexibleHeight) != 0, (mask_ & FlexibleBottomMargin) != 0};
        const auto [x, width] = horizontal.follow(now.width());
        const auto [y, height] = vertical.follow(now.height());
        // The next resize is measured from here, and from whatever geometry the view has by then.
        parentSize_ = now;
        view_->setGeometry(x, y, width, height);
    }

    QWidget* view_;
    QPointer<QWidget> parent_;
    QSize parentSize_;
    int mask_;
};

Autoresizer* autoresizerOf(const QWidget* view) {
    for (QObject* child : view->children()) {
        if (auto* resizer = dynamic_cast<Autoresizer*>(child)) return resizer;
    }
    return nullptr;
}

}  // namespace

void setAutoresizingMask(QWidget* view, int mask) {
    if (view == nullptr) return;
    if (Autoresizer* existing = autoresizerOf(view)) {
        existing->setMask(mask);
    } else {
        new Autoresizer(view, mask);
    }
}

int autoresizingMask(const QWidget* view) {
    const Autoresizer* resizer = view != nullptr ? autoresizerOf(view) : nullptr;
    return resizer != nullptr ? resizer->mask() : AutoresizingNone;
}

}  // namespace platform
