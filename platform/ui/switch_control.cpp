/*
 * An on/off button that keeps its state in QAbstractButton's checked flag and paints itself from
 * it. A click flips the flag and is passed on as valueChanged.
 */
#include "platform/ui/switch_control.h"

#include <QPainter>

namespace platform {

Switch::Switch(QWidget* parent) : QAbstractButton(parent) {
    // Without this a click would not change the checked state.
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // clicked is sent only for the user's flips.
    connect(this, &QAbstractButton::clicked, this, &Switch::valueChanged);
}

void Switch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double radius = track.height() / 2.0;
    const QColor on(76, 217, 100);
    QColor fill = isOn() ? on : QColor(229, 229, 229);
    if (!isEnabled()) fill.setAlpha(110);
    painter.setPen(QPen(isOn() ? on.darker(110) : QColor(200, 200, 200), 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);
    const double knob = track.height() - 2.0;
    // At 51 by 31 the track spans 1 to 50 and the knob is 27 wide, so its left edge moves from 2
    // to 22.
    const double x = isOn() ? track.right() - knob - 1.0 : track.left() + 1.0;
    painter.setPen(QPen(QColor(0, 0, 0, 40), 1));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + 1.0, knob, knob));
}

}  // namespace platform
