#pragma once
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>

namespace platform {

// Shows an image scaled to fill the view, or cycles animation images: one
// cycle through all of them takes the animation duration.
class ImageView : public QWidget {
    Q_OBJECT

public:
    explicit ImageView(QWidget* parent = nullptr);

    // The view keeps a shallow copy: an image over outside memory is shown
    // straight from that memory, never copied.
    void setImage(const QImage& image);
    const QImage& image() const { return image_; }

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
