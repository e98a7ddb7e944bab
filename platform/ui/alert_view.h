#pragma once
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace platform {

class AlertView;

// Told which button closed an alert, once the alert has gone from the screen.
class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void alertViewDidDismissWithButtonIndex(AlertView& alert, int buttonIndex) = 0;
};

// A modal alert over the key window: a title, a message (line breaks kept), a
// cancel button (index 0) and at most one other button (index 1). Make it with
// new and show() it; it deletes itself once dismissed. Esc presses the cancel
// button; Return the other button, or the cancel button when alone.
class AlertView : public QWidget {
    Q_OBJECT

public:
    // An empty cancel title leaves the other button as index 0. The delegate,
    // if any, must outlive the alert.
    AlertView(const QString& title, const QString& message, AlertViewDelegate* delegate,
              const QString& cancelButtonTitle, const QString& otherButtonTitle = QString());
    ~AlertView() override;

    QString title() const;
    QString message() const;
    int numberOfButtons() const { return buttonCount_; }
    QString buttonTitle(int index) const;
    int cancelButtonIndex() const { return hasCancel_ ? 0 : -1; }

    // Covers the key window (or stands alone when there is none) and shows.
    void showAlert();

    // Closes the alert as though the button had been pressed: it is hidden at
    // once, and the delegate is told from the run loop afterwards.
    void dismissWithButtonIndex(int index);

    // The alert on top, if one is on screen (tests press its buttons).
    static AlertView* visibleAlert();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Tab stays in the alert: what lies under it is out of reach.
    bool focusNextPrevChild(bool) override { return true; }

private:
    void fitToParent();

    AlertViewDelegate* delegate_;
    QWidget* box_;
    QLabel* title_;
    QLabel* message_;
    QPushButton* buttons_[2] = {nullptr, nullptr};
    int buttonCount_ = 0;
    bool hasCancel_ = false;
    bool dismissed_ = false;
};

}  // namespace platform
