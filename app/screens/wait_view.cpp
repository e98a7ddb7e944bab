/*
 * Covers the key window with a translucent black veil and a spinner, and keeps mouse and key input
 * from what lies beneath. One shared view serves all calls: showWaitView makes it when needed, and
 * hideWaitView starts a fade whose end arrives later. The shown_ flag links the two, so that the
 * late end of a fade does not hide a view that has been shown again.
 */
#include "app/screens/wait_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "platform/shell/key_window.h"
#include "platform/ui/activity_indicator.h"
#include "platform/ui/view_alpha.h"
#include "platform/ui/view_animation.h"

namespace {
constexpr const char* appearanceAnimation = "waitView appearance";
constexpr double fadeSeconds = 0.2;
constexpr double veilAlpha = 0.7;
}  // namespace

// Becomes null by itself if the view is destroyed along with its parent window; the next
// showWaitView then makes a new one.
QPointer<WaitView> sharedWaitView;

WaitView::WaitView(const QRect& frame)
    : activity_(new platform::ActivityIndicator(platform::ActivityIndicator::Style::WhiteLarge, this)) {
    setGeometry(frame);
    setFocusPolicy(Qt::StrongFocus);
    activity_->setCentre(QPoint(frame.width() / 2, frame.height() / 2));
    hide();
}

void WaitView::appear() {
    QWidget* window = platform::keyWindow();
    setGeometry(window != nullptr ? window->rect() : QRect());
    // Centred anew at each showing, as the window may have another size: 800 x 600 gives (400,
    // 300).
    activity_->setCentre(QPoint(width() / 2, height() / 2));
    platform::setAlpha(this, 0.0);
    // Set ahead of the new animation, so that a fade-out still under way finds it true when it
    // ends and leaves the view up.
    shown_ = true;
    if (window == nullptr) return;  // nowhere to show it
    // A change of parent hides a Qt widget, so raise and show have to follow.
    if (parentWidget() != window) setParent(window);
    raise();
    show();
    setFocus(Qt::OtherFocusReason);
    platform::ViewAnimation::begin(appearanceAnimation);
    platform::ViewAnimation::setDuration(fadeSeconds);
    platform::setAlpha(this, veilAlpha);
    platform::ViewAnimation::commit();
    activity_->startAnimating();
}

void WaitView::disappear() {
    shown_ = false;
    // The view may be deleted before the fade ends; the handler holds a guarded pointer and then
    // does nothing.
    QPointer<WaitView> self(this);
    platform::ViewAnimation::begin(appearanceAnimation);
    platform::ViewAnimation::setDuration(fadeSeconds);
    platform::ViewAnimation::setStopHandler([self](const std::string& id, bool finished, void* context) {
        if (self) self->animationDidStop(id, finished, context);
    });
    platform::setAlpha(this, 0.0);
    platform::ViewAnimation::commit();
}

void WaitView::animationDidStop(const std::string&, bool, void*) {
    if (shown_) return;  // shown again since the fade-out began
    hide();
    // Out of the window's children, the hidden view no longer dies with that window; appear
    // attaches it again.
    setParent(nullptr);
    activity_->stopAnimating();
}

void WaitView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Painted fully opaque; the translucency comes from the view's alpha, which ends at veilAlpha.
    painter.fillRect(rect(), Qt::black);
}

// Qt passes an unaccepted mouse, wheel or key event on to the parent widget, so accepting each
// kind here is what stops it.
void WaitView::mousePressEvent(QMouseEvent* event) { event->accept(); }
void WaitView::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void WaitView::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }
void WaitView::wheelEvent(QWheelEvent* event) { event->accept(); }
void WaitView::keyPressEvent(QKeyEvent* event) { event->accept(); }
void WaitView::keyReleaseEvent(QKeyEvent* event) { event->accept(); }

void showWaitView() {
    if (sharedWaitView.isNull()) sharedWaitView = new WaitView(QRect());
    sharedWaitView->appear();
}

void hideWaitView() {
    if (sharedWaitView) sharedWaitView->disappear();
}
