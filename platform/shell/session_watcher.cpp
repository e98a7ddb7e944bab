/*
 * Subscribes to sleep, lock and screen saver signals on D-Bus and forwards them to the shared
 * Application. The constructor connects the signals whose paths are known and asks login1 for this
 * process's session; Lock and Unlock are connected once that answer arrives. Login1 and the screen
 * saver both end in sessionLocked, so one lock may be reported twice.
 */
#include "platform/shell/session_watcher.h"

#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include "platform/shell/application.h"

namespace platform {
namespace {
const QString login1Service = QStringLiteral("org.freedesktop.login1");
const QString login1Path = QStringLiteral("/org/freedesktop/login1");
const QString login1Manager = QStringLiteral("org.freedesktop.login1.Manager");
const QString login1Session = QStringLiteral("org.freedesktop.login1.Session");
const QString screenSaverInterface = QStringLiteral("org.freedesktop.ScreenSaver");
}  // namespace

SessionWatcher::SessionWatcher(QObject* parent) : QObject(parent) {
    QDBusConnection system = QDBusConnection::systemBus();
    if (system.isConnected()) {
        // The slots are named as text, so their signatures must match both the declarations and
        // the signal's D-Bus arguments.
        system.connect(login1Service, login1Path, login1Manager, QStringLiteral("PrepareForSleep"), this,
                       SLOT(prepareForSleep(bool)));
        QDBusMessage ask = QDBusMessage::createMethodCall(login1Service, login1Path, login1Manager,
                                                          QStringLiteral("GetSessionByPID"));
        ask << static_cast<uint>(::getpid());
        // Asynchronous, so construction does not wait for login1. As a child of this object the
        // watcher goes with it, and the lambda cannot run on a destroyed SessionWatcher.
        auto* watcher = new QDBusPendingCallWatcher(system.asyncCall(ask), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
            QDBusPendingReply<QDBusObjectPath> reply = *call;
            // On an error, such as a process outside any login session, Lock and Unlock stay
            // unconnected and the other signals still work.
            if (!reply.isError()) watchOwnSession(reply.value());
            call->deleteLater();
        });
    }
    QDBusConnection session = QDBusConnection::sessionBus();
    if (session.isConnected()) {
        // Desktops differ in the path they use.
        for (const char* path : {"/org/freedesktop/ScreenSaver", "/ScreenSaver"}) {
            // The empty service name accepts the signal from any sender on that path.
            session.connect(QString(), QString::fromLatin1(path), screenSaverInterface,
                            QStringLiteral("ActiveChanged"), this, SLOT(screenSaverActiveChanged(bool)));
        }
    }
}

void SessionWatcher::watchOwnSession(const QDBusObjectPath& path) {
    QDBusConnection system = QDBusConnection::systemBus();
    system.connect(login1Service, path.path(), login1Session, QStringLiteral("Lock"), this, SLOT(sessionLock()));
    system.connect(login1Service, path.path(), login1Session, QStringLiteral("Unlock"), this,
                   SLOT(sessionUnlock()));
}

void SessionWatcher::prepareForSleep(bool sleeping) { Application::shared().systemWillSleep(sleeping); }
void SessionWatcher::sessionLock() { Application::shared().sessionLocked(true); }
void SessionWatcher::sessionUnlock() { Application::shared().sessionLocked(false); }
// An active screen saver is treated as a locked session.
void SessionWatcher::screenSaverActiveChanged(bool active) { Application::shared().sessionLocked(active); }

}  // namespace platform
