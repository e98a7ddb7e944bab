/*
 * Draws the two horizontal and two vertical grid lines and registers the overlay views for
 * interface files. Each redraw takes the view's size and the video's size anew, lets gridLines
 * place the lines, and strokes them as one path.
 */
#include "app/screens/grid_drawing_view.h"

#include <QPainter>
#include <QPainterPath>

#include "app/screens/line_drawing_view.h"
#include "app/screens/overlay_geometry.h"
#include "platform/base/log.h"
#include "platform/ui/interface_loader.h"
#include "settings/capture_settings.h"

void GridDrawingView::appear() { runFade("fadeInView", 0.0, 1.0); }

void GridDrawingView::drawRect(QPainter& painter, const QRectF&) {
    setDashedPen(painter, QColor::fromRgbF(1, 0, 1, 0.5), 4.0);
    const int width = this->width();
    const int height = this->height();
    // Copied once, so that the log lines below report the same size the grid was worked out from.
    const std::int32_t videoWidth = captureSettings.Width;
    const std::int32_t videoHeight = captureSettings.Height;
    const GridLines grid = gridLines(width, height, videoWidth, videoHeight);
    // An empty grid leaves the view without lines, but both sizes are still logged.
    if (!grid.empty()) {
        QPainterPath path;
        // Each moveTo starts a new subpath, so no stroke joins one line to the next.
        path.moveTo(grid.left, grid.upperRow);
        path.lineTo(grid.right, grid.upperRow);
        path.moveTo(grid.left, grid.lowerRow);
        path.lineTo(grid.right, grid.lowerRow);
        path.moveTo(grid.leftColumn, grid.top);
        path.lineTo(grid.leftColumn, grid.bottom);
        path.moveTo(grid.rightColumn, grid.top);
        path.lineTo(grid.rightColumn, grid.bottom);
        painter.drawPath(path);
    }
    platform::logFormat("frame: %dx%d", width, height);
    platform::logFormat("video: %dx%d", videoWidth, videoHeight);
}

void registerOverlayViewClasses() {
    platform::registerViewClass("LineDrawingView", [](QWidget* parent) { return new LineDrawingView(parent); });
    platform::registerViewClass("GridDrawingView", [](QWidget* parent) { return new GridDrawingView(parent); });
}
