#pragma once
#include <QObject>

class QDBusObjectPath;

namespace platform {

// Listens on D-Bus for the system going to sleep (login1's PrepareForSleep on
// the system bus) and for the session locking (login1's Lock and Unlock of our
// own session; the desktop screen saver's ActiveChanged on the session bus) and
// passes them to Application::shared(). Without D-Bus it does nothing.
class SessionWatcher : public QObject {
    Q_OBJECT
public:
    explicit SessionWatcher(QObject* parent = nullptr);

private slots:
    void prepareForSleep(bool sleeping);
    void sessionLock();
    void sessionUnlock();
    void screenSaverActiveChanged(bool active);

private:
    void watchOwnSession(const QDBusObjectPath& path);
};

}  // namespace platform
