#pragma once
#include "app/screens/overlay_view.h"

// The dashed rule-of-thirds grid over the part of the view that the video
// picture takes, drawn from the current settings at each redraw (which logs
// the view's and the video's size). Main thread only.
class GridDrawingView : public OverlayView {
    Q_OBJECT

public:
    using OverlayView::OverlayView;

    // Hides the grid at once, then fades it in ("fadeInView").
    void appear();

protected:
    void drawRect(QPainter& painter, const QRectF& rect) override;
};

// Lets interface files make both overlay views by their class names.
void registerOverlayViewClasses();
