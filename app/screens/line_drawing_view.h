#pragma once
#include "app/screens/overlay_view.h"

// The two red dashed lines over the live picture where the sharp band of the
// tilt-shift look begins and ends, drawn from the current settings at each
// redraw. Main thread only.
class LineDrawingView : public OverlayView {
    Q_OBJECT

public:
    using OverlayView::OverlayView;

    // Shows the lines at once, then fades them out ("fadeOutView").
    void fade();

protected:
    void drawRect(QPainter& painter, const QRectF& rect) override;
};
