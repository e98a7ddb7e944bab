/*
 * Paints a ring of fading spokes and turns it by advancing a step counter on a timer. The running
 * timer is the only record of whether the indicator animates: starting it shows the widget,
 * stopping it hides the widget. A tick changes the step and asks for a repaint, and painting
 * derives each spoke's opacity from that step.
 */
#include "platform/ui/activity_indicator.h"

#include <QPainter>

namespace platform {
namespace {
constexpr int spokes = 12;
}

ActivityIndicator::ActivityIndicator(Style style, QWidget* parent) : QWidget(parent), style_(style) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(sizeHint());
    connect(&timer_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % spokes;
        update();
    });
    hide();
}

void ActivityIndicator::setStyle(Style style) {
    // Read before the resize, which keeps the top-left corner and so would shift the middle.
    const QPoint centre = geometry().center();
    style_ = style;
    resize(sizeHint());
    setCentre(centre);
    update();
}

QSize ActivityIndicator::sizeHint() const { return style_ == Style::WhiteLarge ? QSize(37, 37) : QSize(20, 20); }

void ActivityIndicator::setCentre(const QPoint& centre) {
    QRect area(QPoint(0, 0), size());
    area.moveCenter(centre);
    move(area.topLeft());
}

void ActivityIndicator::startAnimating() {
    // A repeated call leaves the running timer alone, so its rhythm is not restarted. Integer
    // division gives 83 ms a step.
    if (!timer_.isActive()) timer_.start(1000 / spokes);
    show();
}

void ActivityIndicator::stopAnimating() {
    timer_.stop();
    hide();
}

void ActivityIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = style_ == Style::Gray ? QColor(128, 128, 128) : QColor(255, 255, 255);
    const double radius = std::min(width(), height()) / 2.0;
    const double spokeWidth = radius * 0.2;
    painter.translate(width() / 2.0, height() / 2.0);
    for (int i = 0; i < spokes; ++i) {
        // The leading spoke is brightest; the ones behind it fade.
        const int age = (step_ - i + spokes) % spokes;
        QColor colour = ink;
        // Alpha falls from 1.0 at age 0 to 0.3125 at age 11.
        colour.setAlphaF(1.0f - 0.75f * static_cast<float>(age) / spokes);
        painter.save();
        painter.rotate(i * 360.0 / spokes);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawRoundedRect(QRectF(-spokeWidth / 2.0, -radius, spokeWidth, radius * 0.5), spokeWidth / 2.0,
                                spokeWidth / 2.0);
        painter.restore();
    }
}

}  // namespace platform
