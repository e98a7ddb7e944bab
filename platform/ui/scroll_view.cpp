#include "platform/ui/scroll_view.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProxyStyle>
#include <QScrollBar>
#include <QWheelEvent>

namespace platform {
namespace {

// Scroll indicators drawn over the content, as on the phone, instead of bars
// that take room from it: a content as wide as the view then never scrolls
// sideways just because it is taller.
class OverlayIndicatorStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        if (hint == SH_ScrollBar_Transient) return 1;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

// One for every scroll view, owned by the application.
QStyle* overlayIndicatorStyle() {
    static QPointer<QStyle> style;
    if (style == nullptr) {
        style = new OverlayIndicatorStyle;
        style->setParent(QCoreApplication::instance());
    }
    return style;
}

}  // namespace

ScrollView::ScrollView(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The content shows the parent's background, as on the phone.
    viewport()->setAutoFillBackground(false);
    QStyle* indicators = overlayIndicatorStyle();
    setStyle(indicators);
    verticalScrollBar()->setStyle(indicators);
    horizontalScrollBar()->setStyle(indicators);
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
