/*
 * Sets up a clear overlay view and gives subclasses a pen and a fade, leaving the painting itself
 * and the moment of each fade to them.
 */
#include "app/screens/overlay_view.h"

#include <QPainter>

#include "platform/ui/view_alpha.h"
#include "platform/ui/view_animation.h"

OverlayView::OverlayView(QWidget* parent) : platform::DrawingView(parent) { initObject(); }

OverlayView::OverlayView(const QRect& frame, QWidget* parent) : platform::DrawingView(parent) {
    setGeometry(frame);
    initObject();
    platform::setAlpha(this, 0.0);
}

void OverlayView::initObject() {
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void OverlayView::setDashedPen(QPainter& painter, const QColor& colour, qreal dash) {
    QPen pen(colour);
    pen.setWidthF(1.0);
    pen.setCapStyle(Qt::FlatCap);  // dashes exactly as long as given
    // Qt counts dash lengths in pen widths: at width 1 a `dash` of 4 draws 4 units and skips 4.
    pen.setDashPattern({dash, dash});
    pen.setDashOffset(0);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
}

void OverlayView::runFade(const std::string& animationId, double from, double to) {
    // The jump to `from` stays outside the block so that only the step to `to` is animated.
    platform::setAlpha(this, from);
    platform::ViewAnimation::begin(animationId);
    platform::ViewAnimation::setDuration(0.1);
    platform::setAlpha(this, to);
    platform::ViewAnimation::commit();
}
