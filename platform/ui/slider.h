#pragma once
#include <QImage>
#include <QMargins>
#include <QWidget>

namespace platform {

// A continuous slider over a float range, drawn with optional thumb and track
// images (the track images stretch between their cap insets). Turned
// vertical, it runs upwards with its minimum at the bottom. The user's drag
// sends touchDown, valueChanged at each move and touchUpInside or
// touchUpOutside at the end; setting the value from the program sends nothing.
class Slider : public QWidget {
    Q_OBJECT
    Q_PROPERTY(float value READ value WRITE setValue)
    Q_PROPERTY(float minimumValue READ minimumValue WRITE setMinimumValue)
    Q_PROPERTY(float maximumValue READ maximumValue WRITE setMaximumValue)
    // An interface file may lay the slider out upright from the start.
    Q_PROPERTY(bool vertical READ isVertical WRITE setVertical)

public:
    explicit Slider(QWidget* parent = nullptr);

    float value() const { return value_; }
    void setValue(float value);  // clamped to the range
    float minimumValue() const { return minimum_; }
    float maximumValue() const { return maximum_; }
    void setMinimumValue(float minimum);
    void setMaximumValue(float maximum);

    void setThumbImage(const QImage& image);
    void setMinimumTrackImage(const QImage& image, const QMargins& capInsets = {});
    void setMaximumTrackImage(const QImage& image, const QMargins& capInsets = {});

    // Turns the slider by a quarter to run upwards, about its centre: the
    // frame swaps width and height around the same centre point.
    void setVertical(bool vertical);
    bool isVertical() const { return vertical_; }

    // The value at a point in the slider's own coordinates (tests, mouse).
    float valueAt(const QPointF& point) const;
    // The centre of the thumb for the current value.
    QPointF thumbCentre() const;

    QSize sizeHint() const override;

signals:
    void touchDown();
    void valueChanged();
    void touchUpInside();
    void touchUpOutside();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double length() const;     // along the slider's run
    double thickness() const;  // across it
    QSizeF thumbSize() const;
    double positionOf(float value) const;  // along the run, from the minimum end
    void dragTo(const QPointF& point);

    float value_ = 0.5f;
    float minimum_ = 0.0f;
    float maximum_ = 1.0f;
    bool vertical_ = false;
    bool dragging_ = false;
    QImage thumb_;
    QImage minimumTrack_;
    QImage maximumTrack_;
    QMargins minimumInsets_;
    QMargins maximumInsets_;
};

}  // namespace platform
