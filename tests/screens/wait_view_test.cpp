// The wait view: its veil over the key window, its fades, and what it keeps
// from the controls under it.
#include "app/screens/wait_view.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGraphicsEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>

#include "platform/qt_test_application.h"
#include "platform/shell/key_window.h"
#include "platform/ui/activity_indicator.h"
#include "platform/ui/view_alpha.h"
#include "platform/ui/view_animation.h"

namespace {

using platform::ViewAnimation;
using testsupport::runUntil;

// Handed to runUntil as the condition to wait for. It counts each running animation, whichever
// view it belongs to.
bool allAnimationsEnded() { return ViewAnimation::runningCount() == 0; }

// Reads the opacity the view is drawn with at this moment, which lags behind platform::alpha
// during a fade. A view without an opacity effect is drawn solid and so counts as 1.0.
double shownOpacity(const QWidget* view) {
    const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(view->graphicsEffect());
    return effect != nullptr ? effect->opacity() : 1.0;
}

class WaitViewTest : public ::testing::Test {
protected:
    // The size fixes the numbers used below: the centre of 568 x 320 is (284, 160), and the button
    // lies across it. The window has to be the key window before a test calls showWaitView, since
    // that is where the veil is expected.
    void SetUp() override {
        window_ = new QWidget;
        window_->resize(568, 320);
        button_ = new QPushButton("Record", window_);
        button_->setGeometry(250, 140, 68, 40);
        connect();
        window_->show();
        platform::setKeyWindow(window_);
    }
    // Fades end and queued events run while the window still exists, and the key window is cleared
    // before its widget is deleted.
    void TearDown() override {
        runUntil(allAnimationsEnded);
        testsupport::drainEvents();
        platform::setKeyWindow(nullptr);
        delete window_;  // the veil goes with the window it is in
        // A finished hide leaves the veil without a parent, so deleting the window does not free
        // it. If the veil did go with the window, the pointer is already null and this delete does
        // nothing.
        delete sharedWaitView.data();
    }
    void connect() {
        QObject::connect(button_, &QPushButton::clicked, [this] { ++clicks_; });
    }

    // Owns button_ as its child. A test that deletes the window must put a new one here, because
    // TearDown deletes whatever this points to.
    QWidget* window_ = nullptr;
    QPushButton* button_ = nullptr;
    int clicks_ = 0;
};

// First in the program: nothing has made the view yet.
TEST_F(WaitViewTest, AHideBeforeTheFirstShowCreatesNothing) {
    ASSERT_TRUE(sharedWaitView.isNull());
    hideWaitView();
    // Lets queued work run first, so that a view created late would also be noticed.
    testsupport::drainEvents();
    EXPECT_TRUE(sharedWaitView.isNull());
    EXPECT_TRUE(window_->findChildren<WaitView*>().isEmpty());
    EXPECT_EQ(ViewAnimation::runningCount(), 0);
}

TEST_F(WaitViewTest, TheVeilCoversTheKeyWindowAndFadesInToSevenTenths) {
    showWaitView();
    WaitView* view = sharedWaitView;
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->parentWidget(), window_);
    EXPECT_EQ(view->geometry(), window_->rect());
    // Qt keeps child widgets in stacking order, so the last child is the topmost one.
    EXPECT_EQ(window_->children().last(), view) << "on top of everything in the window";
    // Comparing the whole list also proves that no second animation was started.
    EXPECT_EQ(ViewAnimation::running(), (std::vector<ViewAnimation::Running>{{"waitView appearance", 0.2}}));
    // The alpha holds the end value as soon as the fade starts; only the drawn opacity moves
    // towards it.
    EXPECT_DOUBLE_EQ(platform::alpha(view), 0.7);
    EXPECT_LT(shownOpacity(view), 0.7) << "it fades in from nothing";
    EXPECT_TRUE(view->activity()->isAnimating());
    EXPECT_EQ(view->activity()->style(), platform::ActivityIndicator::Style::WhiteLarge);
    EXPECT_EQ(view->activity()->geometry().center(), QPoint(284, 160)) << "centred at half the width and height";

    ASSERT_TRUE(runUntil(allAnimationsEnded));
    EXPECT_DOUBLE_EQ(shownOpacity(view), 0.7);

    // What a user sees: black at 70 % over the window, the indicator white.
    const QImage picture = window_->grab().toImage();
    QDir().mkpath("screenshots");
    picture.save("screenshots/wait_view.png");
    // A point far from the button and the indicator, so only the window's background shows through
    // the veil.
    const QColor corner = picture.pixelColor(5, 5);
    const QColor under = window_->palette().color(QPalette::Window);
    // Black at 0.7 leaves 0.3 of the colour below: a red of 240 comes out as 72. The tolerance of
    // 3 absorbs rounding.
    EXPECT_NEAR(corner.red(), under.red() * 0.3, 3.0);
    EXPECT_NEAR(corner.green(), under.green() * 0.3, 3.0);
    int bright = 0;
    const QRect indicator = view->activity()->geometry();
    for (int y = indicator.top(); y <= indicator.bottom(); ++y) {
        // Each comparison adds 0 or 1, which counts the bright pixels. Even a white background is
        // dimmed to about 76 by the veil, below the limit of 120, while solid white at 0.7 gives
        // at least 178.
        for (int x = indicator.left(); x <= indicator.right(); ++x) bright += picture.pixelColor(x, y).lightness() > 120;
    }
    EXPECT_GT(bright, 20) << "the spinning indicator shows in the middle";
}

TEST_F(WaitViewTest, WhileShownItKeepsClicksAndKeysFromTheControlsUnderIt) {
    showWaitView();
    WaitView* view = sharedWaitView;
    ASSERT_TRUE(runUntil(allAnimationsEnded));
    const QPoint onButton = button_->geometry().center();
    EXPECT_EQ(window_->childAt(onButton)->window(), window_);
    // childAt returns the deepest widget at the point, which may be the indicator inside the veil,
    // so descendants count too.
    EXPECT_TRUE(window_->childAt(onButton) == view || view->isAncestorOf(window_->childAt(onButton)))
        << "a click there lands on the veil";

    QMouseEvent press(QEvent::MouseButtonPress, QPointF(onButton), window_->mapToGlobal(QPointF(onButton)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &press);
    // A plain QWidget ignores a mouse press and Qt then offers it to the parent. An accepted press
    // stops at the veil.
    EXPECT_TRUE(press.isAccepted());

    EXPECT_EQ(window_->focusWidget(), view) << "it holds the keyboard focus";
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    QCoreApplication::sendEvent(window_->focusWidget(), &space);
    EXPECT_TRUE(space.isAccepted());
    // A QPushButton clicks when Space is released, so the press alone would not reveal a key that
    // got through.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ");
    QCoreApplication::sendEvent(window_->focusWidget(), &release);
    // Tab does not lead out of the veil.
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    // By default QWidget uses Tab to move the focus on, which could give it to the button.
    QCoreApplication::sendEvent(window_->focusWidget(), &tab);
    EXPECT_EQ(window_->focusWidget(), view);
    testsupport::drainEvents();
    EXPECT_EQ(clicks_, 0);
}

TEST_F(WaitViewTest, AHideFadesOutAndOnlyThenTakesTheVeilAway) {
    showWaitView();
    WaitView* view = sharedWaitView;
    ASSERT_TRUE(runUntil(allAnimationsEnded));
    hideWaitView();
    EXPECT_EQ(ViewAnimation::running(), (std::vector<ViewAnimation::Running>{{"waitView appearance", 0.2}}));
    EXPECT_EQ(view->parentWidget(), window_) << "still there while it fades";
    EXPECT_TRUE(view->activity()->isAnimating());
    // Waits for the removal itself rather than for the end of the animation, because the checks
    // below depend on the veil being detached.
    ASSERT_TRUE(runUntil([view] { return view->parentWidget() == nullptr; }));
    EXPECT_FALSE(view->isVisible());
    EXPECT_FALSE(view->activity()->isAnimating());
    EXPECT_EQ(sharedWaitView.data(), view) << "kept for the next show";

    // The controls under it answer again.
    button_->click();
    EXPECT_EQ(clicks_, 1);

    showWaitView();
    EXPECT_EQ(sharedWaitView.data(), view);
    EXPECT_EQ(view->parentWidget(), window_);
    EXPECT_TRUE(view->activity()->isAnimating());
}

TEST_F(WaitViewTest, AShowDuringTheFadeOutKeepsTheVeil) {
    showWaitView();
    WaitView* view = sharedWaitView;
    ASSERT_TRUE(runUntil(allAnimationsEnded));
    hideWaitView();
    showWaitView();  // the fade-out is cut short
    ASSERT_TRUE(runUntil(allAnimationsEnded));
    // Gives a late completion of the interrupted fade-out the chance to run; it must not take the
    // veil away again.
    testsupport::drainEvents();
    EXPECT_EQ(view->parentWidget(), window_);
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(view->activity()->isAnimating());
    EXPECT_DOUBLE_EQ(shownOpacity(view), 0.7);
}

TEST_F(WaitViewTest, ASecondShowStartsTheFadeAgainOnTop) {
    showWaitView();
    WaitView* view = sharedWaitView;
    ASSERT_TRUE(runUntil(allAnimationsEnded));
    // Added after the veil, so it is stacked above it until the second show raises the veil again.
    auto* later = new QWidget(window_);
    later->setGeometry(0, 0, 100, 100);
    later->show();
    showWaitView();
    EXPECT_EQ(window_->children().last(), view);
    EXPECT_LT(shownOpacity(view), 0.7) << "from alpha 0 again";
    ASSERT_TRUE(runUntil(allAnimationsEnded));
    EXPECT_DOUBLE_EQ(shownOpacity(view), 0.7);
}

TEST_F(WaitViewTest, TheVeilGoesWithItsWindowAndTheNextShowMakesANewOne) {
    showWaitView();
    ASSERT_TRUE(runUntil(allAnimationsEnded));
    // The veil is a child of the window and is destroyed with it. The shared pointer must notice
    // this by itself, or the hide below would use a dead object.
    delete window_;
    EXPECT_TRUE(sharedWaitView.isNull());
    hideWaitView();  // nothing left to hide

    // Stored in the fixture's members so that TearDown deletes this window and no pointer to the
    // old one remains. Its width of 480 instead of 568 shows that the new veil is sized from the
    // current key window.
    window_ = new QWidget;
    window_->resize(480, 320);
    button_ = new QPushButton(window_);
    window_->show();
    platform::setKeyWindow(window_);
    showWaitView();
    ASSERT_FALSE(sharedWaitView.isNull());
    EXPECT_EQ(sharedWaitView->geometry(), QRect(0, 0, 480, 320));
}

}  // namespace
