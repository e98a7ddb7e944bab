#pragma once
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "platform/capture/capture_types.h"

namespace platform {

class CaptureSession;

// Where and how a picture of pictureSize is shown in a view of viewSize: turned
// for the orientation, mirrored for a front camera, fitted whole and centred.
QTransform previewTransform(QSize pictureSize, QSize viewSize, int orientation, bool mirrored);

// A view of a session's live picture: the latest camera frame, repainted on the
// main thread as frames come. The front camera's picture is shown mirrored.
class CaptureVideoPreviewLayer : public QWidget {
    Q_OBJECT
public:
    explicit CaptureVideoPreviewLayer(std::shared_ptr<CaptureSession> session, QWidget* parent = nullptr);
    ~CaptureVideoPreviewLayer() override;

    const std::shared_ptr<CaptureSession>& session() const { return session_; }

    int orientation() const { return orientation_; }
    void setOrientation(int orientation);

    // The place in the parent's coordinates.
    QRect frame() const { return geometry(); }
    void setFrame(const QRect& frame) { setGeometry(frame); }

    // How many pictures have been painted so far.
    uint64_t paintedFrameCount() const { return painted_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void poll();

    std::shared_ptr<CaptureSession> session_;
    int orientation_ = VideoOrientationLandscapeRight;
    QTimer timer_;
    uint64_t shownNumber_ = 0;
    uint64_t painted_ = 0;
};

}  // namespace platform
