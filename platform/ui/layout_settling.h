#pragma once
#include <QSize>

class QWidget;

namespace platform {

// Lays `view` out once at `size`: the layouts of the view and of its subviews
// place their views, parents first; then the layouts are removed, so every
// view keeps the frame it got and setFrame moves it for good. So one
// interface file made with layouts serves screens of several sizes, and its
// views then behave as views loaded with frames (a later change of a label's
// text moves nothing). Views hidden in the file keep their stored frames.
void settleLayout(QWidget* view, QSize size);

}  // namespace platform
