#pragma once
#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>

namespace platform {

// Shows an image scaled to fill the view (or, aspect fit, whole and centred),
// or cycles animation images: one cycle through all of them takes the
// animation duration. An interface file names its image by the property
// imageName ("slider_bar.png"), found in the bundle by imageNamed.
class ImageView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString imageName READ imageName WRITE setImageName)
    Q_PROPERTY(ContentMode contentMode READ contentMode WRITE setContentMode)

public:
    enum ContentMode { ScaleToFill, ScaleAspectFit };
    Q_ENUM(ContentMode)

    explicit ImageView(QWidget* parent = nullptr);

    // The view keeps a shallow copy: an image over outside memory is shown
    // straight from that memory, never copied.
    void setImage(const QImage& image);
    const QImage& image() const { return image_; }

    // The bundle image of that file name; a name that finds none shows nothing.
    void setImageName(const QString& fileName);
    QString imageName() const { return imageName_; }

    void setContentMode(ContentMode mode);
    ContentMode contentMode() const { return contentMode_; }
    // Where the image is drawn in the view's own coordinates.
    QRectF imageRect(const QImage& shown) const;

    void setAnimationImages(std::vector<QImage> images);
    const std::vector<QImage>& animationImages() const { return animationImages_; }
    void setAnimationDuration(double seconds);  // 0: 1/30 s per image
    double animationDuration() const { return animationDuration_; }
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return timer_.isActive(); }
    // The animation image on show while animating, -1 otherwise.
    int currentAnimationFrame() const { return isAnimating() ? frame_ : -1; }

    // Tests: steps the animation to its next image, as the timer does.
    void advanceAnimation();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    QString imageName_;
    ContentMode contentMode_ = ScaleToFill;
    std::vector<QImage> animationImages_;
    double animationDuration_ = 0.0;
    int frame_ = 0;
    QTimer timer_;
};

// An image over `width` x `height` pixels of 32-bit BGRA memory (B, G, R, A
// bytes; alpha is not drawn, the picture is opaque), `bytesPerRow` apart,
// without copying it. The memory must outlive every copy of the image;
// `release` is called once the last copy has gone.
QImage imageFromBgraPixels(unsigned char* pixels, int width, int height, int bytesPerRow,
                           std::function<void()> release = {});

}  // namespace platform
