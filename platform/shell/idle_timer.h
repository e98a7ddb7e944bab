#pragma once

namespace platform {

// The application's idle timer. While it is disabled the desktop's screen
// saver is inhibited (org.freedesktop.ScreenSaver on the session bus, where
// the desktop offers it), so the screen neither dims nor locks.
void setIdleTimerDisabled(bool disabled);
bool isIdleTimerDisabled();

}  // namespace platform
