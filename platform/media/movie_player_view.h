#pragma once
#include <QImage>
#include <QTransform>
#include <QWidget>

class QPushButton;

namespace platform {

// The movie player's view: the current frame, fitted into the view and drawn
// through the view's transform, with a done button on top.
class MoviePlayerView : public QWidget {
    Q_OBJECT
public:
    explicit MoviePlayerView(QWidget* parent = nullptr);

    void setFrame(const QRect& frame) { setGeometry(frame); }
    QRect frame() const { return geometry(); }
    void setTransform(const QTransform& transform);
    const QTransform& transform() const { return transform_; }
    // Puts the view into `superview`, above everything else there, and shows it.
    void addToSuperview(QWidget* superview);
    void removeFromSuperview();

    void showFrame(const QImage& image);
    int framesShown() const { return framesShown_; }
    QPushButton* doneButton() const { return done_; }

signals:
    void donePressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage image_;
    QTransform transform_;
    QPushButton* done_;
    int framesShown_ = 0;
};

}  // namespace platform
