#pragma once
#include <QPointer>
#include <QWidget>
#include <string>

namespace platform {
class ActivityIndicator;
}

// The veil over the whole key window while the user must wait (a recording
// being finished and saved, an earlier movie being saved, a rebuild): black at
// 70 % opacity with a large white activity indicator in its middle. While it
// is shown it holds the keyboard focus and takes every click and key, so the
// controls under it cannot be reached. Main thread only.
class WaitView : public QWidget {
    Q_OBJECT
public:
    explicit WaitView(const QRect& frame);

    platform::ActivityIndicator* activity() const { return activity_; }

    // Puts the veil over the whole key window, on top, and fades it in to 0.7
    // ("waitView appearance", 0.2 s); the indicator spins.
    void appear();
    // Fades it out; the end of the fade takes it out of the window.
    void disappear();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    // Tab stays on the veil: what lies under it is out of reach.
    bool focusNextPrevChild(bool) override { return true; }

private:
    void animationDidStop(const std::string& animationId, bool finished, void* context);

    platform::ActivityIndicator* activity_;
    // Between appear and disappear. A fade-out that a new appear cut short
    // must not take the veil away again.
    bool shown_ = false;
};

// The one wait view, made by the first showWaitView. It lives in the key
// window, so it goes with that window; the next show then makes a new one.
extern QPointer<WaitView> sharedWaitView;

// Main thread. Hiding before the first show does nothing.
void showWaitView();
void hideWaitView();
