#pragma once
#include <QTimer>
#include <QWidget>

namespace platform {

// A spinning activity indicator; hidden while stopped.
class ActivityIndicator : public QWidget {
    Q_OBJECT

public:
    // The phone platform's styles, by their numbers.
    enum class Style { WhiteLarge = 0, White = 1, Gray = 2 };

    explicit ActivityIndicator(Style style = Style::WhiteLarge, QWidget* parent = nullptr);
    explicit ActivityIndicator(QWidget* parent) : ActivityIndicator(Style::WhiteLarge, parent) {}

    Style style() const { return style_; }
    void setStyle(Style style);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return timer_.isActive(); }

    // Places the indicator with its centre at `centre` of the parent.
    void setCentre(const QPoint& centre);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Style style_;
    int step_ = 0;
    QTimer timer_;
};

}  // namespace platform
