/*
 * Asks the desktop's screen saver over D-Bus to hold off while the idle timer is disabled.
 * setIdleTimerDisabled acts on changes of state: inhibit stores the cookie the service returns,
 * and uninhibit hands that cookie back. The flag records what was asked for, even when no
 * inhibition could be had. Neither variable has a lock.
 */
#include "platform/shell/idle_timer.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>

namespace platform {
namespace {

bool idleTimerDisabled = false;
uint inhibitCookie = 0;  // 0: no inhibition held

QDBusMessage screenSaverCall(const char* method) {
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"),
                                          QStringLiteral("/org/freedesktop/ScreenSaver"),
                                          QStringLiteral("org.freedesktop.ScreenSaver"), QString::fromLatin1(method));
}

void inhibit() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage call = screenSaverCall("Inhibit");
    call << QCoreApplication::applicationName() << QStringLiteral("The camera is running");
    // Blocks the caller for at most two seconds; on an error or timeout the cookie stays 0 and
    // uninhibit has nothing to release.
    const QDBusReply<uint> reply = bus.call(call, QDBus::Block, 2000);
    if (reply.isValid()) inhibitCookie = reply.value();
}

void uninhibit() {
    if (inhibitCookie == 0) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage call = screenSaverCall("UnInhibit");
        call << inhibitCookie;
        // No reply is needed, so this does not wait.
        bus.call(call, QDBus::NoBlock);
    }
    inhibitCookie = 0;
}

}  // namespace

void setIdleTimerDisabled(bool disabled) {
    if (disabled == idleTimerDisabled) return;
    idleTimerDisabled = disabled;
    if (disabled) {
        inhibit();
    } else {
        uninhibit();
    }
}

bool isIdleTimerDisabled() { return idleTimerDisabled; }

}  // namespace platform
