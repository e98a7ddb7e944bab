/*
 * Draws a row of equally wide segments and turns a left press into a selection. The press goes
 * through segmentAt to selectByUser, the one place that sends valueChanged; the setters only store
 * and repaint. Painting and hit testing share segmentRect, and enabled_ holds one flag per title,
 * so the two lists must change together.
 */
#include "platform/ui/segmented_control.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace platform {
namespace {
const QColor tint(0, 122, 255);
}

SegmentedControl::SegmentedControl(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// New titles enable every segment again, so disabled ones must be set anew afterwards. The
// selection survives if its index still exists: index 2 with two new titles becomes -1.
void SegmentedControl::setTitles(const QStringList& titles) {
    titles_ = titles;
    enabled_.assign(titles_.size(), true);
    if (selected_ >= numberOfSegments()) selected_ = -1;
    updateGeometry();
    update();
}

void SegmentedControl::setSelectedSegmentIndex(int index) {
    selected_ = (index >= 0 && index < numberOfSegments()) ? index : -1;
    update();
}

void SegmentedControl::setEnabledForSegment(bool enabled, int segment) {
    if (segment < 0 || segment >= numberOfSegments()) return;
    // Disabling the selected segment leaves it selected.
    enabled_[segment] = enabled;
    update();
}

bool SegmentedControl::isEnabledForSegment(int segment) const {
    return segment >= 0 && segment < numberOfSegments() && enabled_[segment];
}

void SegmentedControl::selectByUser(int segment) {
    if (!isEnabled() || !isEnabledForSegment(segment)) return;
    // Picking the selected segment again changes nothing and sends nothing.
    if (segment == selected_) return;
    selected_ = segment;
    update();
    emit valueChanged();
}

QSize SegmentedControl::sizeHint() const {
    const QFontMetrics metrics(font());
    int width = 0;
    // The widest title sets the width of all segments: advances of 20 and 50 give 2 * (50 + 16) =
    // 132.
    for (const QString& title : titles_) width = std::max(width, metrics.horizontalAdvance(title) + 16);
    return QSize(std::max(1, numberOfSegments()) * std::max(width, 32), 29);
}

QRectF SegmentedControl::segmentRect(int segment) const {
    // The half unit inset puts a line one unit wide on whole pixels. A width of 101 leaves 100, so
    // the third of four segments starts at 0.5 + 2 * 25 = 50.5.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double width = area.width() / std::max(1, numberOfSegments());
    return QRectF(area.left() + segment * width, area.top(), width, area.height());
}

int SegmentedControl::segmentAt(const QPointF& point) const {
    for (int i = 0; i < numberOfSegments(); ++i) {
        // QRectF counts its edges as inside, so a point on a shared border belongs to the left
        // segment.
        if (segmentRect(i).contains(point)) return i;
    }
    return -1;
}

void SegmentedControl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    selectByUser(segmentAt(event->position()));
}

void SegmentedControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(outline, 4, 4);
    // The clip gives the fill of an end segment the rounded corners of the outline.
    painter.setClipPath(shape);
    painter.fillRect(outline, Qt::white);
    for (int i = 0; i < numberOfSegments(); ++i) {
        const QRectF cell = segmentRect(i);
        const bool usable = isEnabled() && enabled_[i];
        QColor ink = usable ? tint : QColor(tint.red(), tint.green(), tint.blue(), 90);
        if (i == selected_) {
            painter.fillRect(cell, ink);
            ink = Qt::white;
        }
        painter.setPen(ink);
        painter.drawText(cell, Qt::AlignCenter, titles_[i]);
        if (i > 0) {
            painter.setPen(QPen(tint, 1));
            painter.drawLine(cell.topLeft(), cell.bottomLeft());
        }
    }
    // With the clip still on, the outer half of the outline's stroke would be cut off.
    painter.setClipping(false);
    painter.setPen(QPen(tint, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

}  // namespace platform
