/*
 * Builds a veil with a centred box of labels and buttons, lays it over the key window and reports
 * which button closed it. Clicks, Esc and Return all end in dismissWithButtonIndex(), which hides
 * the alert at once and queues the delegate call and the deletion. A list of the alerts shown,
 * shared by all instances, lets visibleAlert() find the topmost one. While it has a parent window,
 * an event filter on that window keeps the veil covering it.
 */
#include "platform/ui/alert_view.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "platform/shell/key_window.h"
#include "platform/shell/main_thread.h"

namespace platform {
namespace {

// In the order shown, newest last. The list owns nothing; an entry whose alert has been destroyed
// turns null.
std::vector<QPointer<AlertView>> shownAlerts;
constexpr int boxWidth = 270;

QLabel* makeLabel(const QString& text, QWidget* parent, bool bold) {
    auto* label = new QLabel(parent);
    // Plain text: the message is shown as it stands, line breaks included.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setBold(bold);
    font.setPointSizeF(bold ? 13.0 : 11.0);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    return label;
}

}  // namespace

AlertView::AlertView(const QString& title, const QString& message, AlertViewDelegate* delegate,
                     const QString& cancelButtonTitle, const QString& otherButtonTitle)
    : QWidget(nullptr), delegate_(delegate) {
    setObjectName(QStringLiteral("alertView"));
    setFocusPolicy(Qt::StrongFocus);
    box_ = new QWidget(this);
    box_->setObjectName(QStringLiteral("alertBox"));
    box_->setFixedWidth(boxWidth);
    box_->setAttribute(Qt::WA_StyledBackground);
    box_->setStyleSheet(QStringLiteral(
        "#alertBox { background: rgb(248, 248, 248); border-radius: 10px; }"
        "QPushButton { color: rgb(0, 122, 255); background: transparent; border: none;"
        " border-top: 1px solid rgb(200, 200, 200); padding: 10px; font-size: 13pt; }"
        "QPushButton:pressed { background: rgb(225, 225, 225); }"));
    auto* column = new QVBoxLayout(box_);
    column->setContentsMargins(0, 18, 0, 0);
    column->setSpacing(6);
    title_ = makeLabel(title, box_, true);
    message_ = makeLabel(message, box_, false);
    title_->setContentsMargins(14, 0, 14, 0);
    message_->setContentsMargins(14, 0, 14, 12);
    column->addWidget(title_);
    column->addWidget(message_);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    column->addLayout(row);

    QStringList titles;
    // Indices are packed: with an empty cancel title, the other button takes index 0 and
    // cancelButtonIndex() gives -1.
    hasCancel_ = !cancelButtonTitle.isEmpty();
    if (hasCancel_) titles << cancelButtonTitle;
    if (!otherButtonTitle.isEmpty()) titles << otherButtonTitle;
    buttonCount_ = static_cast<int>(titles.size());
    for (int i = 0; i < buttonCount_; ++i) {
        auto* button = new QPushButton(titles[i], box_);
        button->setObjectName(QStringLiteral("alertButton%1").arg(i));
        // Focus stays on the alert itself, so that Return and Esc reach its keyPressEvent().
        button->setFocusPolicy(Qt::NoFocus);
        button->setCursor(Qt::PointingHandCursor);
        // The other button of two stands out, as on the phone.
        if (i == 1 || (buttonCount_ == 1 && !hasCancel_)) {
            QFont font = button->font();
            font.setBold(true);
            button->setFont(font);
        }
        if (i > 0) button->setStyleSheet(QStringLiteral("border-left: 1px solid rgb(200, 200, 200);"));
        connect(button, &QPushButton::clicked, this, [this, i] { dismissWithButtonIndex(i); });
        row->addWidget(button);
        buttons_[i] = button;
    }
}

AlertView::~AlertView() {
    // Covers an alert destroyed without being dismissed, for example along with its parent window.
    // Its own entry is not null yet at this point, so it has to be matched by address.
    std::erase_if(shownAlerts, [this](const QPointer<AlertView>& a) { return a.isNull() || a.data() == this; });
}

QString AlertView::title() const { return title_->text(); }
QString AlertView::message() const { return message_->text(); }

QString AlertView::buttonTitle(int index) const {
    return index >= 0 && index < buttonCount_ ? buttons_[index]->text() : QString();
}

void AlertView::showAlert() {
    QWidget* window = keyWindow();
    if (window != nullptr) {
        // Reparenting hides a widget, so this has to come before show(). The filter then reports
        // the window's resizes.
        setParent(window);
        window->installEventFilter(this);
    } else {
        setWindowFlag(Qt::Dialog);
        setWindowModality(Qt::ApplicationModal);
        resize(boxWidth + 40, 200);
    }
    fitToParent();
    shownAlerts.push_back(this);
    show();
    raise();
    setFocus(Qt::OtherFocusReason);
}

void AlertView::fitToParent() {
    if (parentWidget() != nullptr) setGeometry(parentWidget()->rect());
    // The width is fixed but the height depends on the wrapped text, so the box is sized before it
    // is centred.
    box_->adjustSize();
    QRect area = box_->rect();
    area.moveCenter(rect().center());
    box_->move(area.topLeft());
}

bool AlertView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) fitToParent();
    return QWidget::eventFilter(watched, event);
}

void AlertView::dismissWithButtonIndex(int index) {
    // The flag lets only the first dismissal through, so the delegate is told at most once. The
    // range check also stops Return on an alert without buttons, which passes -1.
    if (dismissed_ || index < 0 || index >= buttonCount_) return;
    dismissed_ = true;
    hide();
    // Dropped now rather than at deletion, so the list no longer holds an alert that is on its way
    // out.
    std::erase_if(shownAlerts, [this](const QPointer<AlertView>& a) { return a.isNull() || a.data() == this; });
    // The delegate hears of it once the alert has left the screen.
    QPointer<AlertView> self(this);
    // The alert may be destroyed before this runs, for instance with its window; the guarded
    // pointer is then null and the delegate is not told.
    dispatchToMainThread([self, index] {
        if (self.isNull()) return;
        if (self->delegate_ != nullptr) self->delegate_->alertViewDidDismissWithButtonIndex(*self, index);
        self->deleteLater();
    });
}

AlertView* AlertView::visibleAlert() {
    // Searched from the newest back, skipping alerts that are destroyed or hidden.
    for (auto it = shownAlerts.rbegin(); it != shownAlerts.rend(); ++it) {
        if (!it->isNull() && (*it)->isVisible()) return it->data();
    }
    return nullptr;
}

void AlertView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && hasCancel_) {
        dismissWithButtonIndex(0);
    } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The last index is 1 with two buttons and 0 with one.
        dismissWithButtonIndex(buttonCount_ - 1);
    } else {
        QWidget::keyPressEvent(event);
    }
}

void AlertView::paintEvent(QPaintEvent*) {
    // A veil over the window: what lies below stays visible but out of reach.
    QPainter painter(this);
    // An alpha of 102 out of 255 darkens the window by 40 percent.
    painter.fillRect(rect(), QColor(0, 0, 0, 102));
}

}  // namespace platform
