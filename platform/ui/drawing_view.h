#pragma once
#include <QImage>
#include <QWidget>

class QPainter;

namespace platform {

// A view that draws itself (drawRect) into a kept picture, as a phone's view
// draws into its layer: only once it has been marked as needing display
// (setNeedsDisplay) or its size has changed, at the next pass of the run loop
// while it is shown, whatever its alpha. Every other repaint (a live picture
// under it, an animation of its alpha) shows the kept picture. Main thread only.
class DrawingView : public QWidget {
    Q_OBJECT

public:
    explicit DrawingView(QWidget* parent = nullptr);

    void setNeedsDisplay();
    bool needsDisplay() const { return needsDisplay_; }
    // How many times drawRect has run.
    int drawCount() const { return drawCount_; }

protected:
    // Draws the whole view in its own coordinates, in points.
    virtual void drawRect(QPainter& painter, const QRectF& rect) = 0;

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void scheduleDisplay();
    void displayIfNeeded();
    void redrawPicture();

    QImage picture_;
    bool needsDisplay_ = true;
    bool displayQueued_ = false;
    int drawCount_ = 0;
};

}  // namespace platform
