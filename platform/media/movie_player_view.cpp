/*
 * Keeps the latest image given to showFrame and paints it centred on black, scaled to fit after
 * the view's transform is applied. New frames and transforms only schedule a repaint, so several
 * arriving before the next paint leave just the newest visible. The button's click and the Escape
 * key both come out as donePressed.
 */
#include "platform/media/movie_player_view.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>

namespace platform {

MoviePlayerView::MoviePlayerView(QWidget* parent) : QWidget(parent), done_(new QPushButton(tr("Done"), this)) {
    // Qt skips erasing the background for this widget, so paintEvent must cover every pixel; its
    // black fill does that even before the first frame.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    done_->setObjectName("moviePlayerDoneButton");
    done_->move(12, 12);
    connect(done_, &QPushButton::clicked, this, &MoviePlayerView::donePressed);
}

void MoviePlayerView::setTransform(const QTransform& transform) {
    transform_ = transform;
    update();
}

void MoviePlayerView::addToSuperview(QWidget* superview) {
    setParent(superview);
    show();
    raise();
    setFocus();
}

void MoviePlayerView::removeFromSuperview() {
    hide();
    setParent(nullptr);
}

void MoviePlayerView::showFrame(const QImage& image) {
    image_ = image;
    ++framesShown_;
    update();
}

void MoviePlayerView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (image_.isNull()) return;
    // Fit the frame, as it stands after the transform, into the view.
    const QRectF turned = transform_.mapRect(QRectF(QPointF(0, 0), QSizeF(image_.size())));
    if (turned.isEmpty()) return;
    // The smaller ratio keeps the whole picture visible. A 1920x1080 frame turned by 90 degrees
    // measures 1080x1920; in an 800x600 view the ratios are about 0.74 and 0.3125, so it is drawn
    // 337.5 wide and 600 high.
    const double scale = std::min(width() / turned.width(), height() / turned.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(width() / 2.0, height() / 2.0);
    painter.scale(scale, scale);
    // Painter operations reach the image in reverse order: it is drawn around the origin,
    // transformed, scaled and last moved to the view's centre. Combining with `true` keeps the
    // scale and the move.
    painter.setTransform(transform_, true);
    painter.drawImage(QPointF(-image_.width() / 2.0, -image_.height() / 2.0), image_);
}

void MoviePlayerView::keyPressEvent(QKeyEvent* event) {
    // Escape counts as done only while the button has not been hidden; otherwise the key takes the
    // usual widget path.
    if (event->key() == Qt::Key_Escape && !done_->isHidden()) {
        emit donePressed();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MoviePlayerView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    done_->raise();
}

}  // namespace platform
