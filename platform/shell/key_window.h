#pragma once

class QWidget;

namespace platform {

// The application's key window: the main window that screens, alerts, the wait
// view and the movie player are shown in. Null until the shell has made it.
QWidget* keyWindow();
void setKeyWindow(QWidget* window);

}  // namespace platform
