/*
 * Paints either the still image or the current animation image, choosing at paint time by whether
 * the timer runs. Setters store their value and ask for a repaint, and timer ticks move the frame
 * index round the list. A separate function wraps raw pixel memory as an image and hands its
 * release callback to Qt.
 */
#include "platform/ui/image_view.h"

#include <QPainter>
#include <QtEndian>

#include "platform/ui/images.h"

namespace platform {

ImageView::ImageView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&timer_, &QTimer::timeout, this, &ImageView::advanceAnimation);
}

void ImageView::setImage(const QImage& image) {
    image_ = image;
    update();
}

void ImageView::setImageName(const QString& fileName) {
    imageName_ = fileName;
    setImage(fileName.isEmpty() ? QImage() : imageNamed(fileName.toStdString()));
}

void ImageView::setContentMode(ContentMode mode) {
    contentMode_ = mode;
    update();
}

QRectF ImageView::imageRect(const QImage& shown) const {
    const QRectF whole(rect());
    if (contentMode_ == ScaleToFill || shown.isNull()) return whole;
    // A 200 x 100 image in a 100 x 100 view becomes 100 x 50, placed at y 25.
    QSizeF fitted = QSizeF(shown.deviceIndependentSize()).scaled(whole.size(), Qt::KeepAspectRatio);
    QRectF placed(QPointF(0, 0), fitted);
    placed.moveCenter(whole.center());
    return placed;
}

void ImageView::setAnimationImages(std::vector<QImage> images) {
    const bool wasAnimating = isAnimating();
    // Stopping resets the frame to 0, so the index cannot lie past the end of a shorter new list.
    stopAnimating();
    animationImages_ = std::move(images);
    if (wasAnimating) startAnimating();
}

void ImageView::setAnimationDuration(double seconds) {
    animationDuration_ = seconds;
    // Restarts the timer with the new interval; the current frame is kept.
    if (isAnimating()) startAnimating();
}

void ImageView::startAnimating() {
    if (animationImages_.empty()) return;
    const double perImage = animationDuration_ > 0 ? animationDuration_ / animationImages_.size() : 1.0 / 30.0;
    // Ten images over 0.5 s give 50 ms each, and a duration of 0 gives 33 ms. The minimum of 1
    // matters because a zero interval would fire on every pass of the event loop.
    timer_.start(std::max(1, static_cast<int>(perImage * 1000.0 + 0.5)));
    update();
}

void ImageView::stopAnimating() {
    timer_.stop();
    frame_ = 0;
    update();
}

void ImageView::advanceAnimation() {
    if (animationImages_.empty()) return;
    frame_ = (frame_ + 1) % static_cast<int>(animationImages_.size());
    update();
}

void ImageView::paintEvent(QPaintEvent*) {
    const QImage& shown = isAnimating() ? animationImages_[frame_] : image_;
    if (shown.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(imageRect(shown), shown);
}

QImage imageFromBgraPixels(unsigned char* pixels, int width, int height, int bytesPerRow,
                           std::function<void()> release) {
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "B, G, R, A bytes are one 0xAARRGGBB word on little-endian only");
    // Rejected memory is released right here, as no image will exist to do it later.
    if (pixels == nullptr || width <= 0 || height <= 0 || bytesPerRow < width * 4) {
        if (release) release();
        return {};
    }
    // Qt takes a plain function pointer and a void pointer, so the callback lives on the heap
    // until the cleanup has called it and deletes it.
    auto* owned = release ? new std::function<void()>(std::move(release)) : nullptr;
    QImageCleanupFunction cleanup = nullptr;
    if (owned != nullptr) {
        cleanup = [](void* info) {
            auto* callback = static_cast<std::function<void()>*>(info);
            (*callback)();
            delete callback;
        };
    }
    return QImage(pixels, width, height, bytesPerRow, QImage::Format_RGB32, cleanup, owned);
}

}  // namespace platform
