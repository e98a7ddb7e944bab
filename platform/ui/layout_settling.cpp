#include "platform/ui/layout_settling.h"

#include <QLayout>
#include <QList>
#include <QWidget>

namespace platform {

void settleLayout(QWidget* view, QSize size) {
    if (view == nullptr) return;
    const QSize minimum = view->minimumSize();
    view->resize(size);
    // Depth first, parents before their subviews: each layout fills the frame
    // its own view has just been given.
    QList<QWidget*> views = view->findChildren<QWidget*>();
    views.prepend(view);
    for (QWidget* each : views) {
        if (QLayout* layout = each->layout()) {
            layout->invalidate();
            layout->activate();
        }
    }
    for (QWidget* each : views) delete each->layout();
    // A top view's layout raised its minimum size to fit its contents.
    view->setMinimumSize(minimum);
    view->resize(size);
}

}  // namespace platform
