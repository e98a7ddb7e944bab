/*
 * Follows AlertView from being shown to the message its delegate gets. A click, a key or a call by
 * index takes the alert off as the visible one at once, but the delegate hears of it, and the
 * alert deletes itself, only when events are processed. The tests therefore act, check the state
 * in between, call drainEvents and then look at the recorded dismissals. The fixture's key window
 * becomes the parent of the alerts shown over it.
 */
#include "platform/ui/alert_view.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <vector>

#include "platform/shell/key_window.h"
#include "qt_test_application.h"

namespace {

using platform::AlertView;

// The defaulted comparison covers title, index and visibility, so one EXPECT_EQ on a vector checks
// the number, order and content of the messages.
struct Dismissal {
    QString title;
    int index;
    bool stillVisible;
    bool operator==(const Dismissal&) const = default;
};

class RecordingDelegate : public platform::AlertViewDelegate {
public:
    // Copies what is needed during the call, because the alert deletes itself afterwards and a
    // kept reference would dangle.
    void alertViewDidDismissWithButtonIndex(AlertView& alert, int index) override {
        dismissals.push_back({alert.title(), index, alert.isVisible()});
    }
    std::vector<Dismissal> dismissals;
};

class Alerts : public ::testing::Test {
protected:
    void SetUp() override {
        window_.resize(480, 320);
        window_.show();
        platform::setKeyWindow(&window_);
    }
    // Draining first lets pending dismissals arrive while delegate_ still exists, as the fixture's
    // members are destroyed after this.
    void TearDown() override {
        testsupport::drainEvents();
        platform::setKeyWindow(nullptr);
    }

    QWidget window_;
    RecordingDelegate delegate_;
};

TEST_F(Alerts, DelegateHearsThePressedButtonOnceTheAlertHasGone) {
    struct Case {
        const char* how;
        int expected;
        std::function<void(AlertView*)> press;
    };
    // sendEvent delivers before it returns, so the effect of the key can be checked on the next
    // line.
    auto key = [](AlertView* a, int k) {
        QKeyEvent event(QEvent::KeyPress, k, Qt::NoModifier);
        QCoreApplication::sendEvent(a, &event);
    };
    const Case cases[] = {
        {"cancel button", 0, [](AlertView* a) { a->findChild<QPushButton*>("alertButton0")->click(); }},
        {"other button", 1, [](AlertView* a) { a->findChild<QPushButton*>("alertButton1")->click(); }},
        {"Esc", 0, [key](AlertView* a) { key(a, Qt::Key_Escape); }},
        {"Return", 1, [key](AlertView* a) { key(a, Qt::Key_Return); }},
        {"by index", 1, [](AlertView* a) { a->dismissWithButtonIndex(1); }},
    };
    for (const Case& c : cases) {
        delegate_.dismissals.clear();
        // A QPointer turns null when its object is deleted, which is how the test sees the alert
        // go. A plain pointer would be left dangling.
        QPointer<AlertView> alert = new AlertView("Done", "Timelapse saved to the\nCamera Roll.", &delegate_, "OK", "Play");
        alert->showAlert();
        ASSERT_EQ(AlertView::visibleAlert(), alert.data()) << c.how;
        EXPECT_EQ(alert->parentWidget(), &window_) << "shown over the key window";
        EXPECT_EQ(alert->geometry(), window_.rect()) << "covering it";
        c.press(alert);
        EXPECT_TRUE(delegate_.dismissals.empty()) << c.how << ": not while it is still going";
        EXPECT_EQ(AlertView::visibleAlert(), nullptr) << c.how;
        c.press(alert);  // a second press on the going alert counts for nothing
        testsupport::drainEvents();
        EXPECT_EQ(delegate_.dismissals, (std::vector<Dismissal>{{"Done", c.expected, false}})) << c.how;
        // A further round gives a deletion that was queued during the first drain its turn.
        testsupport::drainEvents();
        EXPECT_TRUE(alert.isNull()) << c.how << ": the alert deletes itself";
    }
}

TEST_F(Alerts, ButtonsTextsAndIndices) {
    auto* alert = new AlertView("Error", "Please allow access\nin Settings > Privacy.", &delegate_, "OK");
    EXPECT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitle(0), "OK");
    EXPECT_EQ(alert->buttonTitle(1), "");
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->message(), "Please allow access\nin Settings > Privacy.");
    alert->showAlert();
    QList<QLabel*> labels = alert->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels[1]->textFormat(), Qt::PlainText) << "messages are never read as markup";
    EXPECT_GT(labels[1]->sizeHint().height(), labels[1]->fontMetrics().height() * 3 / 2) << "two lines";
    alert->dismissWithButtonIndex(1);  // no such button
    EXPECT_EQ(AlertView::visibleAlert(), alert);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(alert, &enter);  // a lone button answers Return
    testsupport::drainEvents();
    // Exactly one message with index 0 shows both that button 1 was ignored and that Return chose
    // the single button there is.
    ASSERT_EQ(delegate_.dismissals.size(), 1u);
    EXPECT_EQ(delegate_.dismissals[0].index, 0);

    // With an empty cancel title no cancel button is made, so "Go" moves up to index 0 and the
    // cancel index is -1.
    auto* noCancel = new AlertView("Note", "", nullptr, "", "Go");
    EXPECT_EQ(noCancel->numberOfButtons(), 1);
    EXPECT_EQ(noCancel->cancelButtonIndex(), -1);
    EXPECT_EQ(noCancel->buttonTitle(0), "Go");
    noCancel->showAlert();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(noCancel, &escape);
    EXPECT_EQ(AlertView::visibleAlert(), noCancel) << "Esc needs a cancel button";
    noCancel->dismissWithButtonIndex(0);  // no delegate: just goes
    testsupport::drainEvents();
    EXPECT_EQ(AlertView::visibleAlert(), nullptr);
}

TEST_F(Alerts, TheNewestAlertIsOnTop) {
    auto* first = new AlertView("Warning", "Unsaved video found,\nsave to camera roll?", &delegate_, "Ignore", "Save");
    auto* second = new AlertView("Done", "Timelapse saved to the\nCamera Roll.", &delegate_, "OK", "Play");
    first->showAlert();
    second->showAlert();
    EXPECT_EQ(AlertView::visibleAlert(), second);
    second->dismissWithButtonIndex(0);
    EXPECT_EQ(AlertView::visibleAlert(), first);
    first->dismissWithButtonIndex(1);
    testsupport::drainEvents();
    // Both messages wait for the same drain and must come in the order of dismissal, not the order
    // in which the alerts were shown.
    EXPECT_EQ(delegate_.dismissals,
              (std::vector<Dismissal>{{"Done", 0, false}, {"Warning", 1, false}}));
}

TEST_F(Alerts, AlertGoneWithItsWindowTellsNoOne) {
    auto* window = new QWidget;
    window->resize(200, 200);
    window->show();
    platform::setKeyWindow(window);
    auto* alert = new AlertView("Done", "", &delegate_, "OK");
    alert->showAlert();
    // The dismissal is already made and its message still pending when the window deletes the
    // alert, its child. The pending message has to be dropped, since it would refer to a destroyed
    // alert.
    alert->dismissWithButtonIndex(0);
    delete window;  // takes the alert with it before the run loop comes round
    testsupport::drainEvents();
    EXPECT_TRUE(delegate_.dismissals.empty());
}

}  // namespace
