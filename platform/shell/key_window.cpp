/*
 * Holds the key window in a QPointer, which turns null when the widget is destroyed.
 */
#include "platform/shell/key_window.h"

#include <QPointer>
#include <QWidget>

namespace platform {
namespace {
QPointer<QWidget> currentKeyWindow;
}

QWidget* keyWindow() { return currentKeyWindow.data(); }
void setKeyWindow(QWidget* window) { currentKeyWindow = window; }

}  // namespace platform
