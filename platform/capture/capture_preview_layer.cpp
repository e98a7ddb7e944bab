/*
 * Shows a capture session's newest picture in a widget. A timer compares the session's picture
 * number with the one last painted and asks for a repaint when they differ; the paint then takes
 * picture and number together and draws through previewTransform. Pictures that come between two
 * paints are skipped, so a slow view never holds up the camera.
 */
#include "platform/capture/capture_preview_layer.h"

#include <QImage>
#include <QPainter>
#include <QTransform>

#include "platform/capture/capture_session.h"
#include "platform/capture/frame_rotation.h"

namespace platform {

QTransform previewTransform(QSize pictureSize, QSize viewSize, int orientation, bool mirrored) {
    int turnedWidth = 0, turnedHeight = 0;
    orientedSize(pictureSize.width(), pictureSize.height(), orientation, turnedWidth, turnedHeight);
    // An empty picture or view gives the identity transform and keeps the divisions below from
    // dividing by zero.
    if (turnedWidth <= 0 || turnedHeight <= 0 || viewSize.isEmpty()) return QTransform();
    // The smaller ratio keeps the whole picture visible: 1280x720 unturned in a 640x480 view gives
    // min(0.5, 0.67) = 0.5, so 640x360 with 60 black rows above and below.
    const double scale = std::min(static_cast<double>(viewSize.width()) / turnedWidth,
                                  static_cast<double>(viewSize.height()) / turnedHeight);
    double angle = 0;
    switch (orientation) {
        case VideoOrientationLandscapeLeft: angle = 180; break;
        case VideoOrientationPortrait: angle = 90; break;
        case VideoOrientationPortraitUpsideDown: angle = 270; break;
        default: break;
    }
    // Right to left: centre the picture on the origin, mirror, turn, scale,
    // move to the middle of the view.
    QTransform t;
    t.translate(viewSize.width() / 2.0, viewSize.height() / 2.0);
    t.scale(scale, scale);
    t.rotate(angle);
    if (mirrored) t.scale(-1, 1);
    t.translate(-pictureSize.width() / 2.0, -pictureSize.height() / 2.0);
    return t;
}

CaptureVideoPreviewLayer::CaptureVideoPreviewLayer(std::shared_ptr<CaptureSession> session, QWidget* parent)
    : QWidget(parent), session_(std::move(session)) {
    // Qt no longer clears the background, so paintEvent has to cover the whole widget itself,
    // which its black fill does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&timer_, &QTimer::timeout, this, &CaptureVideoPreviewLayer::poll);
    timer_.start(15);
}

CaptureVideoPreviewLayer::~CaptureVideoPreviewLayer() = default;

void CaptureVideoPreviewLayer::setOrientation(int orientation) {
    if (orientation < VideoOrientationPortrait || orientation > VideoOrientationLandscapeLeft) return;
    orientation_ = orientation;
    update();
}

void CaptureVideoPreviewLayer::poll() {
    if (!session_ || !isVisible()) return;
    uint64_t number = 0;
    session_->latestFrame(&number);
    if (number != shownNumber_) update();
}

void CaptureVideoPreviewLayer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!session_) return;
    uint64_t number = 0;
    const std::shared_ptr<ImageBuffer> picture = session_->latestFrame(&number);
    // Noted even when there is no picture yet, so that poll does not ask for the same number
    // again.
    shownNumber_ = number;
    if (!picture) return;
    // The QImage below borrows these pixels without copying them, so the picture has to stay
    // referenced and locked until it is drawn.
    picture->lockBaseAddress();
    // B, G, R, A bytes are Qt's 32-bit RGB on a little-endian machine.
    const QImage image(picture->baseAddress(), picture->width(), picture->height(), picture->bytesPerRow(),
                       QImage::Format_RGB32);
    const auto camera = session_->device();
    const bool mirrored = camera && camera->position() == CaptureDevicePositionFront;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setTransform(previewTransform(image.size(), size(), orientation_, mirrored));
    painter.drawImage(0, 0, image);
    picture->unlockBaseAddress();
    ++painted_;
}

}  // namespace platform
