#pragma once
#include <QColor>
#include <QRect>
#include <string>

#include "platform/ui/drawing_view.h"

class QPainter;

// What the two overlays over the live picture share: a clear view that lets
// the mouse through, made invisible with a frame or with the alpha an
// interface file stores, drawn with a dashed one-point pen, and faded in
// named animations of 0.1 s. Main thread only.
class OverlayView : public platform::DrawingView {
    Q_OBJECT

public:
    // As an interface file makes it: the alpha stays as the file stores it.
    explicit OverlayView(QWidget* parent = nullptr);
    // With a frame: invisible (alpha 0) until its user raises the alpha.
    OverlayView(const QRect& frame, QWidget* parent);

protected:
    static void setDashedPen(QPainter& painter, const QColor& colour, qreal dash);
    // Alpha `from` at once, then animated to `to` in the named animation.
    void runFade(const std::string& animationId, double from, double to);

private:
    void initObject();
};
