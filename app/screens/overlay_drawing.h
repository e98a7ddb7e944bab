#pragma once
#include <QColor>
#include <QPen>
#include <QRect>
#include <string>

class QPainter;
class QWidget;

// What the two overlay views share: a clear view that ignores the mouse, a
// dashed pen, and the alpha fades of 0.1 s.
void initOverlayView(QWidget* view);
void setOverlayPen(QPainter& painter, const QColor& colour, qreal dash);
// Sets alpha `from` at once, then animates it to `to` in the named animation.
void runOverlayFade(QWidget* view, const std::string& animationId, double from, double to);
