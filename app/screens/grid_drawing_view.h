#pragma once
#include <QRect>

#include "platform/ui/drawing_view.h"

// The dashed rule-of-thirds grid over the part of the view that the video
// picture takes, drawn from the current settings at each redraw (which logs
// the view's and the video's size). Main thread only.
class GridDrawingView : public platform::DrawingView {
    Q_OBJECT

public:
    // As an interface file makes it: the alpha stays as the file stores it.
    explicit GridDrawingView(QWidget* parent = nullptr);
    // With a frame: invisible (alpha 0) until its user raises the alpha.
    GridDrawingView(const QRect& frame, QWidget* parent);

    // Hides the grid at once, then fades it in ("fadeInView", 0.1 s).
    void appear();

protected:
    void drawRect(QPainter& painter, const QRectF& rect) override;

private:
    void initObject();
};

// Lets interface files make both overlay views by their class names.
void registerOverlayViewClasses();
