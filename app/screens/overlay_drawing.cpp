/*
 * Prepares overlay widgets and their dashed pen, and runs their short alpha fades.
 */
#include "app/screens/overlay_drawing.h"

#include <QPainter>
#include <QWidget>

#include "platform/ui/view_alpha.h"
#include "platform/ui/view_animation.h"

void initOverlayView(QWidget* view) {
    view->setAutoFillBackground(false);
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void setOverlayPen(QPainter& painter, const QColor& colour, qreal dash) {
    QPen pen(colour);
    pen.setWidthF(1.0);
    pen.setCapStyle(Qt::FlatCap);  // dashes exactly as long as given
    // Qt counts dash lengths in pen widths, so with a width of 1 a `dash` of 4 draws 4 units and
    // skips 4.
    pen.setDashPattern({dash, dash});
    pen.setDashOffset(0);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
}

void runOverlayFade(QWidget* view, const std::string& animationId, double from, double to) {
    // Set before the animation begins, so that only the change to `to` is animated.
    platform::setAlpha(view, from);
    platform::ViewAnimation::begin(animationId);
    platform::ViewAnimation::setDuration(0.1);
    platform::setAlpha(view, to);
    platform::ViewAnimation::commit();
}
