/*
 * Draws into a kept image when the view is marked dirty, and copies that image on other paints.
 * Marking, resizing and showing queue a deferred draw; if a paint event comes first it draws
 * instead, and the cleared flag makes the queued call do nothing.
 */
#include "platform/ui/drawing_view.h"

#include <QMetaObject>
#include <QPainter>

namespace platform {

DrawingView::DrawingView(QWidget* parent) : QWidget(parent) {}

void DrawingView::setNeedsDisplay() {
    needsDisplay_ = true;
    scheduleDisplay();
    update();
}

void DrawingView::scheduleDisplay() {
    // Several marks before the queued call runs lead to one draw.
    if (displayQueued_) return;
    displayQueued_ = true;
    QMetaObject::invokeMethod(this, &DrawingView::displayIfNeeded, Qt::QueuedConnection);
}

void DrawingView::displayIfNeeded() {
    displayQueued_ = false;
    // A view that is not shown draws once it is.
    if (needsDisplay_ && isVisible()) redrawPicture();
}

void DrawingView::redrawPicture() {
    needsDisplay_ = false;
    const qreal ratio = devicePixelRatioF();
    // Allocated in device pixels: a 100 x 50 view at ratio 2 gets 200 x 100, while the ratio set
    // next lets drawRect work in points.
    picture_ = QImage((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    picture_.setDevicePixelRatio(ratio);
    picture_.fill(Qt::transparent);
    if (picture_.isNull()) return;
    QPainter painter(&picture_);
    ++drawCount_;
    drawRect(painter, QRectF(rect()));
}

void DrawingView::paintEvent(QPaintEvent*) {
    if (needsDisplay_) redrawPicture();
    if (picture_.isNull()) return;
    QPainter(this).drawImage(0, 0, picture_);
}

void DrawingView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    needsDisplay_ = true;
    scheduleDisplay();
}

void DrawingView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (needsDisplay_) scheduleDisplay();
}

}  // namespace platform
