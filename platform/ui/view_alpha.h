#pragma once

class QWidget;

namespace platform {

// A view's alpha, 0 (invisible) to 1 (opaque), for any widget and its
// children. Inside an open view animation the change is animated; alpha()
// then already reports the new value.
void setAlpha(QWidget* view, double alpha);
double alpha(const QWidget* view);

// Shows `alpha` at once, without touching the value alpha() reports; the
// animations draw their frames with it.
void showAlpha(QWidget* view, double alpha);

}  // namespace platform
