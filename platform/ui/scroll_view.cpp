#include "platform/ui/scroll_view.h"

#include <QScrollBar>
#include <QWheelEvent>

namespace platform {

ScrollView::ScrollView(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The content shows the parent's background, as on the phone.
    viewport()->setAutoFillBackground(false);
}

QWidget* ScrollView::contentView() {
    if (widget() == nullptr) {
        auto* content = new QWidget;
        content->setAutoFillBackground(false);
        setWidget(content);
    }
    return widget();
}

QSize ScrollView::contentSize() const { return widget() != nullptr ? widget()->size() : QSize(); }

void ScrollView::setContentSize(const QSize& size) {
    QWidget* content = contentView();
    content->setMinimumSize(size);
    content->resize(size);
}

void ScrollView::setScrollEnabled(bool enabled) {
    scrollEnabled_ = enabled;
    const Qt::ScrollBarPolicy policy = enabled ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    setHorizontalScrollBarPolicy(policy);
    setVerticalScrollBarPolicy(policy);
}

void ScrollView::wheelEvent(QWheelEvent* event) {
    if (scrollEnabled_) {
        QScrollArea::wheelEvent(event);
    } else {
        event->ignore();
    }
}

}  // namespace platform
