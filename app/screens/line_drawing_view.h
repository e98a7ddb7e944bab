#pragma once
#include <QRect>

#include "platform/ui/drawing_view.h"

// The two red dashed lines over the live picture where the sharp band of the
// tilt-shift look begins and ends, drawn from the current settings at each
// redraw. Main thread only.
class LineDrawingView : public platform::DrawingView {
    Q_OBJECT

public:
    // As an interface file makes it: the alpha stays as the file stores it.
    explicit LineDrawingView(QWidget* parent = nullptr);
    // With a frame: invisible (alpha 0) until its user raises the alpha.
    LineDrawingView(const QRect& frame, QWidget* parent);

    // Shows the lines at once, then fades them out ("fadeOutView", 0.1 s).
    void fade();

protected:
    void drawRect(QPainter& painter, const QRectF& rect) override;

private:
    void initObject();
};
