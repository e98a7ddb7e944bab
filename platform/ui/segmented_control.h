#pragma once
#include <QStringList>
#include <QWidget>
#include <vector>

namespace platform {

// A row of segments of which at most one is selected (index -1: none). Each
// segment can be enabled on its own. valueChanged is sent when the user picks
// a segment, never when the program sets the selection.
class SegmentedControl : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QStringList titles READ titles WRITE setTitles)
    Q_PROPERTY(int selectedSegmentIndex READ selectedSegmentIndex WRITE setSelectedSegmentIndex)

public:
    explicit SegmentedControl(QWidget* parent = nullptr);

    QStringList titles() const { return titles_; }
    void setTitles(const QStringList& titles);
    int numberOfSegments() const { return static_cast<int>(titles_.size()); }

    int selectedSegmentIndex() const { return selected_; }
    // An index outside the segments (such as -1) selects none.
    void setSelectedSegmentIndex(int index);

    void setEnabledForSegment(bool enabled, int segment);
    bool isEnabledForSegment(int segment) const;

    // The user's pick of a segment, as a tap would make it; tests use it too.
    void selectByUser(int segment);

    QSize sizeHint() const override;

signals:
    void valueChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QRectF segmentRect(int segment) const;
    int segmentAt(const QPointF& point) const;

    QStringList titles_;
    std::vector<bool> enabled_;
    int selected_ = -1;
};

}  // namespace platform
