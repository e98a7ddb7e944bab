/*
 * Maps a float range onto a run of pixels and lets the user drag a thumb along it. A press or move
 * goes through dragTo to valueAt, which turns a point into a value; positionOf is the inverse,
 * used for painting and thumbCentre. Only the mouse path sends signals, while the setters clamp
 * and repaint. Orientation is settled in length, thickness and the point conversions, and painting
 * rotates the painter instead of having a second drawing path.
 */
#include "platform/ui/slider.h"

#include <qdrawutil.h>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <algorithm>

namespace platform {
namespace {
constexpr double defaultThumb = 23.0;
constexpr double defaultTrack = 3.0;
}

Slider::Slider(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Set the range before the value: with the default range of 0 to 1, a value of 5 set before a
// maximum of 10 stays at 1.
void Slider::setValue(float value) {
    value_ = std::clamp(value, minimum_, std::max(minimum_, maximum_));
    update();
}

void Slider::setMinimumValue(float minimum) {
    minimum_ = minimum;
    // The bound set last wins. A minimum of 5 over a maximum of 1 raises the maximum to 5, and
    // setValue then pulls the value to 5.
    if (maximum_ < minimum_) maximum_ = minimum_;
    setValue(value_);
}

void Slider::setMaximumValue(float maximum) {
    maximum_ = maximum;
    if (minimum_ > maximum_) minimum_ = maximum_;
    setValue(value_);
}

void Slider::setThumbImage(const QImage& image) {
    thumb_ = image;
    update();
}

void Slider::setMinimumTrackImage(const QImage& image, const QMargins& capInsets) {
    minimumTrack_ = image;
    minimumInsets_ = capInsets;
    update();
}

void Slider::setMaximumTrackImage(const QImage& image, const QMargins& capInsets) {
    maximumTrack_ = image;
    maximumInsets_ = capInsets;
    update();
}

void Slider::setVertical(bool vertical) {
    // Without this return, a repeated call would swap the frame's sides back.
    if (vertical == vertical_) return;
    vertical_ = vertical;
    const QRect old = geometry();
    const QPoint centre = old.center();
    QRect turned(0, 0, old.height(), old.width());
    // A frame at (0, 0) of 100 by 20 has its centre at (49, 9) and becomes one at (40, -40) of 20
    // by 100.
    turned.moveCenter(centre);
    setSizePolicy(vertical_ ? QSizePolicy::Fixed : QSizePolicy::Expanding,
                  vertical_ ? QSizePolicy::Expanding : QSizePolicy::Fixed);
    setGeometry(turned);
    update();
}

QSize Slider::sizeHint() const {
    const int across = static_cast<int>(std::max(thumbSize().height(), 23.0));
    return vertical_ ? QSize(across, 118) : QSize(118, across);
}

double Slider::length() const { return vertical_ ? height() : width(); }
double Slider::thickness() const { return vertical_ ? width() : height(); }

QSizeF Slider::thumbSize() const {
    // Device independent size keeps a high resolution image in layout units: 46 pixels at a ratio
    // of 2 count as 23.
    return thumb_.isNull() ? QSizeF(defaultThumb, defaultThumb) : QSizeF(thumb_.deviceIndependentSize());
}

double Slider::positionOf(float value) const {
    const double span = maximum_ - minimum_;
    const double fraction = span > 0 ? (value - minimum_) / span : 0.0;
    // The run is one thumb shorter than the slider, so the thumb stays inside at both ends. With
    // length 123, thumb 23 and range 0 to 1, the value 0.25 lies at 11.5 + 0.25 * 100 = 36.5.
    const double run = std::max(0.0, length() - thumbSize().width());
    return thumbSize().width() / 2.0 + fraction * run;
}

float Slider::valueAt(const QPointF& point) const {
    // Along the run from the minimum end: left to right, or bottom to top.
    const double along = vertical_ ? height() - point.y() : point.x();
    const double run = length() - thumbSize().width();
    // A slider no longer than its thumb has no run to divide by.
    if (run <= 0) return minimum_;
    const double fraction = std::clamp((along - thumbSize().width() / 2.0) / run, 0.0, 1.0);
    return static_cast<float>(minimum_ + fraction * (maximum_ - minimum_));
}

QPointF Slider::thumbCentre() const {
    const double along = positionOf(value_);
    return vertical_ ? QPointF(width() / 2.0, height() - along) : QPointF(along, height() / 2.0);
}

void Slider::dragTo(const QPointF& point) {
    const float next = valueAt(point);
    // Moves that leave the value as it is, such as those past an end, send nothing.
    if (next == value_) return;
    value_ = next;
    update();
    emit valueChanged();
}

void Slider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    dragging_ = true;
    // touchDown goes out before the press itself moves the thumb, so a handler still reads the old
    // value.
    emit touchDown();
    dragTo(event->position());
}

void Slider::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) dragTo(event->position());
}

void Slider::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing another button does not end the drag.
    if (!dragging_ || event->button() != Qt::LeftButton) return;
    dragging_ = false;
    if (rect().contains(event->position().toPoint())) {
        emit touchUpInside();
    } else {
        emit touchUpOutside();
    }
}

void Slider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (vertical_) {
        // Draw as a horizontal slider whose minimum end lies at the bottom.
        painter.translate(0, height());
        // After the turn, x runs up from the bottom edge and y runs to the right, so positions
        // along the run match thumbCentre.
        painter.rotate(-90);
    }
    const double run = length();
    const double across = thickness();
    const double split = positionOf(value_);
    const bool usable = isEnabled();
    if (!usable) painter.setOpacity(0.5);

    auto drawTrack = [&](const QImage& image, const QMargins& insets, const QRectF& span, const QColor& fallback) {
        if (span.width() <= 0) return;
        if (image.isNull()) {
            painter.fillRect(span, fallback);
            return;
        }
        const double h = image.deviceIndependentSize().height();
        // The image keeps its own height, centred across the slider, and stretches only along the
        // run.
        const QRect target = QRectF(span.left(), (across - h) / 2.0, span.width(), h).toRect();
        // Caps that leave no middle keep one column of it to stretch.
        QMargins caps = insets;
        // The right cap gives way first. An image 10 wide with caps of 6 and 6 has spare -3, so
        // the caps become 6 and 3 and one column remains.
        const int spare = image.width() - 1 - caps.left() - caps.right();
        if (spare < 0) {
            caps.setRight(std::max(0, caps.right() + spare));
            caps.setLeft(std::max(0, std::min(caps.left(), image.width() - 1 - caps.right())));
        }
        qDrawBorderPixmap(&painter, target, caps, QPixmap::fromImage(image));
    };
    // The two tracks meet under the thumb's centre, and the thumb is painted last to cover the
    // joint.
    const QRectF minimumSpan(0, (across - defaultTrack) / 2.0, split, defaultTrack);
    const QRectF maximumSpan(split, (across - defaultTrack) / 2.0, run - split, defaultTrack);
    drawTrack(minimumTrack_, minimumInsets_, minimumSpan, QColor(0, 122, 255));
    drawTrack(maximumTrack_, maximumInsets_, maximumSpan, QColor(183, 183, 183));

    const QSizeF size = thumbSize();
    const QRectF thumbRect(split - size.width() / 2.0, (across - size.height()) / 2.0, size.width(), size.height());
    if (thumb_.isNull()) {
        painter.setPen(QPen(QColor(0, 0, 0, 50), 1));
        painter.setBrush(Qt::white);
        painter.drawEllipse(thumbRect.adjusted(0.5, 0.5, -0.5, -0.5));
    } else {
        painter.drawImage(thumbRect, thumb_);
    }
}

}  // namespace platform
