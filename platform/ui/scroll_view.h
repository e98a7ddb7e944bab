#pragma once
#include <QScrollArea>

namespace platform {

// A scroll view over one content view (the file's child, or one made on
// demand). The content size sets the scrollable area; with scrolling off the
// content stays where it is.
class ScrollView : public QScrollArea {
    Q_OBJECT
    Q_PROPERTY(QSize contentSize READ contentSize WRITE setContentSize)
    Q_PROPERTY(bool scrollEnabled READ isScrollEnabled WRITE setScrollEnabled)

public:
    explicit ScrollView(QWidget* parent = nullptr);

    QWidget* contentView();
    QSize contentSize() const;
    void setContentSize(const QSize& size);

    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled);

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    bool scrollEnabled_ = true;
};

}  // namespace platform
