/*
 * Strokes the upper and lower edge of the sharp band across the full width of the view. At each
 * redraw bandLineBasis gathers the settings, the device class and the preview scales, and
 * bandLines turns that basis into two heights for the current view height.
 */
#include "app/screens/line_drawing_view.h"

#include <QPainter>
#include <QPainterPath>

#include "app/screens/overlay_geometry.h"
#include "settings/capture_settings.h"
#include "settings/device_class.h"

void LineDrawingView::fade() { runFade("fadeOutView", 1.0, 0.0); }

void LineDrawingView::drawRect(QPainter& painter, const QRectF&) {
    setDashedPen(painter, QColor::fromRgbF(1, 0, 0, 1), 2.0);
    const int width = this->width();
    const int height = this->height();
    const BandLineBasis basis =
        bandLineBasis(captureSettings, deviceClassFromFlags(), previewScaleFullHD, previewScaleHD, previewScaleSD);
    const BandLines lines = bandLines(height, basis);
    QPainterPath path;
    path.moveTo(0, lines.top);
    path.lineTo(static_cast<float>(width), lines.top);
    path.moveTo(0, lines.bottom);
    path.lineTo(static_cast<float>(width), lines.bottom);
    painter.drawPath(path);
}
