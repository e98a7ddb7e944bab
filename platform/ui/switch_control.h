#pragma once
#include <QAbstractButton>

namespace platform {

// An on/off switch. valueChanged is sent when the user flips it, never when
// the program sets it.
class Switch : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(bool on READ isOn WRITE setOn)

public:
    explicit Switch(QWidget* parent = nullptr);

    bool isOn() const { return isChecked(); }
    void setOn(bool on) { setChecked(on); }

    // The user's flip, as a tap would make it; tests use it too.
    void flipByUser() { click(); }

    QSize sizeHint() const override { return QSize(51, 31); }

signals:
    void valueChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace platform
